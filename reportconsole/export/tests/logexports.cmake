# The activity, schedule and archive log exports on a real SQLite activity
# log and job store, read back by the readers the format tests use.
varnel_add_test(report_log_exports_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/logexports/LogExports_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pdf/PdfTestApp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pdf/PdfReaders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htmlrtf/Readers.cpp
  LIBS reportconsole_export platform_paths)

# The schedule monitor, the delete schedule dialog and the log exports
# through the real main window, offscreen.
varnel_add_test(report_schedule_monitor_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/logexports/ScheduleMonitorDialogs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htmlrtf/Readers.cpp
  LIBS reportconsole_program reportconsole_export_gui reportconsole_data_testing gui_testing Qt6::Test)
target_compile_definitions(report_schedule_monitor_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportschedules")
