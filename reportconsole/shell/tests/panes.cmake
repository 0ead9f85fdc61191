# The console's panes: their rules without widgets, then the catalogue,
# the filter bar and the result tab pane in the main window offscreen over
# the private cluster.
varnel_add_test(report_panes_rules_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/panes/PaneRules_test.cpp
  LIBS reportconsole_shell)

varnel_add_test(report_panes_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/panes/ReportPanes_test.cpp
  LIBS reportconsole_shell_gui reportconsole_data_testing gui_testing Qt6::Test)
target_compile_definitions(report_panes_window_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportconsole")
add_dependencies(report_panes_window_tests auditdb_schema_script)
