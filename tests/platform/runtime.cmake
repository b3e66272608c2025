if(SPEED_UP_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  project_test(NAME runtime_test LABEL platform
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_test.cpp
    LIBS platform_runtime platform_codepage Qt6::Test
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
