if(SPEED_UP_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  project_test(NAME app_window_test LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_window_test.cpp
    LIBS speed_up_app_loopback Qt6::Test
    PRIVATE_NETWORK
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  project_test(NAME tab_slide_test LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tab_slide_test.cpp
    LIBS speed_up_app_loopback Qt6::Test
    PRIVATE_NETWORK
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
if(SPEED_UP_BUILD_GUI)
  project_test(NAME app_worker_test LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/worker_test.cpp
    LIBS speed_up_app_loopback test_fixtures Qt6::Test
    PRIVATE_NETWORK
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
