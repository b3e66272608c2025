project_test(NAME json_read_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_read_test.cpp
  LIBS script)
project_test(NAME json_write_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_write_test.cpp
  LIBS script)
project_test(NAME json_hostile_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_hostile_test.cpp
  LIBS script)
