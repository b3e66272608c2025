project_test(NAME com_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/com_test.cpp
  LIBS platform_com)
project_test(NAME com_stream_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/com_stream_test.cpp
  LIBS platform_com)
project_test(NAME com_regexp_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/com_regexp_test.cpp
  LIBS platform_com)
if(SPEED_UP_BUILD_TESTS)
  find_package(nlohmann_json 3 REQUIRED)
  # Both differential tests run their cases through node's RegExp (regexp_oracle.js).
  foreach(name com_regexp_node_test com_regexp_random_test)
    project_test(NAME ${name} LABEL platform
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${CMAKE_CURRENT_LIST_DIR}/com_regexp_oracle.cpp
      LIBS platform_com nlohmann_json::nlohmann_json)
    target_compile_definitions(${name} PRIVATE
      REGEXP_ORACLE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/regexp_oracle.js")
  endforeach()
endif()
# Its own binary: it counts every allocation through a global operator new.
project_test(NAME com_regexp_memory_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/com_regexp_memory_test.cpp
  LIBS platform_com)
