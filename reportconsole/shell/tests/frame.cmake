# The main frame: its logic against doubles of the window and panes, the
# logic on the private cluster, and the window offscreen.
varnel_add_test(report_frame_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/frame/FrameLogic_test.cpp
  LIBS reportconsole_shell reportconsole_data_testing)
target_sources(report_frame_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frame/FrameOnCluster_test.cpp)

varnel_add_test(report_frame_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame/MainFrame_test.cpp
  LIBS reportconsole_shell_gui reportconsole_data_testing gui_testing Qt6::Test)
set_target_properties(report_frame_window_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(report_frame_window_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportconsole")
