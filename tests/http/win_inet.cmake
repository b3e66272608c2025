project_test(NAME win_inet_test LABEL http
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/win_inet_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_inet_peers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_inet_calls_test.cpp
  LIBS http test_fixtures)
# Its own program, so that a ThreadSanitizer build (the tsan preset) needs nothing else.
project_test(NAME win_inet_cookie_store_test LABEL http
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_inet_cookie_store_test.cpp
  LIBS http test_fixtures)
