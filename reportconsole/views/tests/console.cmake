# The report console's real window as its program starts it, offscreen, over
# one audit database on the private cluster: paging, the categorised reports,
# saves of the audited servers only, and the walk over every command.
varnel_add_test(report_console_window_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/console/ConsoleWindowFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/console/ReportConsoleWindow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/console/CommandWalk_test.cpp
    ${CMAKE_SOURCE_DIR}/reportconsole/export/tests/htmlrtf/Readers.cpp
    ${CMAKE_SOURCE_DIR}/reportconsole/export/tests/pdf/PdfReaders.cpp
  LIBS reportconsole_program reportconsole_views reportconsole_data_testing gui_testing Qt6::Test)
set_target_properties(report_console_window_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(report_console_window_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportconsole")
add_dependencies(report_console_window_tests auditdb_schema_script)
# Help and F1 find the console's pages beside the test program.
add_dependencies(report_console_window_tests ReportConsole_help)
