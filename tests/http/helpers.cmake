project_test(NAME http_helpers_test LABEL http
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/code_page_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookies_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_parts_test.cpp
  LIBS http)
