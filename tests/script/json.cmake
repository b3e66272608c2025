project_test(NAME json_read_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_read_test.cpp
  LIBS script)
project_test(NAME json_write_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_write_test.cpp
  LIBS script)
project_test(NAME json_grammar_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_grammar_test.cpp
  LIBS script)
project_test(NAME json_hostile_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_hostile_test.cpp
  LIBS script)
project_test(NAME json_arena_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_arena_test.cpp
  LIBS script)
project_test(NAME json_growth_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_growth_test.cpp
  LIBS script)
# The reader against node's JSON.parse on mutated texts.
project_test(NAME json_node_diff_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_node_diff_test.cpp
  LIBS script)
if(TARGET json_node_diff_test)
  target_compile_definitions(json_node_diff_test PRIVATE
    JSON_PARSE_ORACLE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/json_parse_oracle.js")
endif()
project_test(NAME json_gbk_test LABEL script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_gbk_test.cpp
  LIBS script)
