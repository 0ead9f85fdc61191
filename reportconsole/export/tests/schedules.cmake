# The report schedule dialog and its address dialog in the real main window,
# offscreen: jobs in the real job store, the two schedule INI files, and the
# run-as check through PAM with a throw-away account (root only).
varnel_add_test(report_schedules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/schedules/ScheduleTexts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/schedules/ScheduleDialog_test.cpp
  LIBS reportconsole_program reportconsole_export_gui settingsstore gui_testing platform_scheduler
    reportconsole_data_testing Qt6::Test)
set_target_properties(report_schedules_tests PROPERTIES AUTOMOC ON)
# The run-as access check starts the probe; the report database gets the schema.
add_dependencies(report_schedules_tests ScheduleAccessProbe auditdb_schema_script)
target_compile_definitions(report_schedules_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportschedules")
