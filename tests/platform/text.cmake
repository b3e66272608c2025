project_test(NAME text_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
  LIBS platform_text)

# ICU's windows-936-2000 converter is the oracle for the whole code page 936 table.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TEST_ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
project_test(NAME code_page_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/code_page_test.cpp
  LIBS platform_codepage PkgConfig::TEST_ICU_UC)
