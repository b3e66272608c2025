project_test(NAME win_http_test LABEL http
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/win_http_request_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_http_response_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_http_failure_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_http_peers_test.cpp
  LIBS http test_fixtures platform_codepage)
# Both routines against hostile peers and callers.
project_test(NAME http_hostile_test LABEL http
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_peer_test.cpp
  LIBS http test_fixtures platform_codepage)
# Peak heap of one call of each routine, by counting operator new.
project_test(NAME http_memory_test LABEL http
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_memory_test.cpp
  LIBS http test_fixtures)
