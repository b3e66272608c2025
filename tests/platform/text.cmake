project_test(NAME text_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
  LIBS platform_text)
project_test(NAME code_page_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/code_page_test.cpp
  LIBS platform_codepage)
