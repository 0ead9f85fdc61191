# A daily report schedule end to end: made in the dialog, run by the
# scheduler's tick as the real ReportConsole against smtp-peer and the private
# cluster, shown by the monitor and removed by the delete dialog; an archive
# schedule run by the tick as a second local account (root only).
add_executable(report_schedule_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/e2e/DailyScheduleEndToEnd_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e/ArchiveRunAs_test.cpp
  ${CMAKE_SOURCE_DIR}/mail/tests/MimeReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf/PdfReaders.cpp)
target_link_libraries(report_schedule_e2e_tests PRIVATE reportconsole_program reportconsole_export_gui
  reportconsole_views reportconsole_data_testing settingsstore gui_testing platform_scheduler platform_service
  Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(report_schedule_e2e_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(report_schedule_e2e_tests ReportConsole SchedulerTick ScheduleAccessProbe smtp-peer auditdb_schema_script)
set_target_properties(report_schedule_e2e_tests PROPERTIES AUTOMOC ON)
gtest_discover_tests(report_schedule_e2e_tests DISCOVERY_TIMEOUT 60
  PROPERTIES
    ENVIRONMENT "VARNEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    LABELS e2e
    TIMEOUT 240)
target_compile_definitions(report_schedule_e2e_tests PRIVATE
  VARNEL_REPORT_CONSOLE="$<TARGET_FILE:ReportConsole>" VARNEL_SCHEDULER_TICK="$<TARGET_FILE:SchedulerTick>"
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/e2e" VARNEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
