# The result grids, the event viewer and the small windows: widget-free
# rules, then the widgets offscreen.
varnel_add_test(report_grid_rules_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grids/GridRules_test.cpp
  LIBS reportconsole_shell)

varnel_add_test(report_grid_widget_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grids/ReportGrid_test.cpp
  LIBS reportconsole_shell_gui gui_testing Qt6::Test)
set_target_properties(report_grid_widget_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(report_grid_widget_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportconsole")
target_sources(report_grid_widget_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/grids/GridCtrl_test.cpp)
target_sources(report_grid_widget_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/grids/EventViewer_test.cpp)

varnel_add_test(report_small_windows_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grids/SmallDialogs_test.cpp
  LIBS reportconsole_shell_gui reportconsole_data_testing gui_testing Qt6::Test)
target_compile_definitions(report_small_windows_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportconsole")
target_sources(report_small_windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/grids/EventTreeGrid_test.cpp)
target_sources(report_small_windows_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/grids/ReportControls_test.cpp)
set_target_properties(report_small_windows_tests PROPERTIES AUTOMOC ON)
