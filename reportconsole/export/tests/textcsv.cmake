# Text and CSV report files and the HTML page writer: byte-level tests on
# small inputs and golden files (VARNEL_UPDATE_GOLDEN=1 rewrites them).
varnel_add_test(report_export_textcsv_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/textcsv/CreateHtmlPage_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/textcsv/TextReportFile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/textcsv/CsvReportFile_test.cpp
  LIBS reportconsole_export)
target_compile_definitions(report_export_textcsv_tests PRIVATE
  TEXTCSV_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/textcsv/golden")

# The readers on the shared audit fixture (PostgreSQL, LibreOffice Calc).
varnel_add_test(report_export_textcsv_reader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/textcsv/TextCsvReaders_test.cpp
  LIBS report_export_fixture reportconsole_export)
