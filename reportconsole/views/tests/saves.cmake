# The categorised saves of reports 99-102 in five formats, judged by the
# export tests' readers, and the main frame's export command.
varnel_add_test(report_saves_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/saves/GroupedReportSave_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/saves/ExportDispatch_test.cpp
    ${CMAKE_SOURCE_DIR}/reportconsole/export/tests/htmlrtf/Readers.cpp
    ${CMAKE_SOURCE_DIR}/reportconsole/export/tests/pdf/PdfReaders.cpp
  LIBS reportconsole_program reportconsole_views report_export_fixture reportconsole_data_testing gui_testing Qt6::Test)
target_compile_definitions(report_saves_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/saves")
add_dependencies(report_saves_tests auditdb_schema_script)
