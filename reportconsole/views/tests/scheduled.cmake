# Scheduled report runs: ReportConsole started by the scheduler's tick
# against smtp-peer on the private cluster, and the run in the test's own
# process behind a hidden main frame.
varnel_add_test(report_scheduled_runs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scheduled/ScheduledReport_test.cpp
    ${CMAKE_SOURCE_DIR}/mail/tests/MimeReader.cpp
    ${CMAKE_SOURCE_DIR}/reportconsole/export/tests/pdf/PdfReaders.cpp
  LIBS reportconsole_program reportconsole_views reportconsole_data_testing platform_scheduler platform_service
    gui_testing Qt6::Test)
add_dependencies(report_scheduled_runs_tests ReportConsole SchedulerTick smtp-peer auditdb_schema_script)
target_compile_definitions(report_scheduled_runs_tests PRIVATE
  VARNEL_REPORT_CONSOLE="$<TARGET_FILE:ReportConsole>" VARNEL_SCHEDULER_TICK="$<TARGET_FILE:SchedulerTick>")
