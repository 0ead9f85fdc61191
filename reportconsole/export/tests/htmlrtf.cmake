# RTF writer and report files, HTML report files.
varnel_add_test(report_export_htmlrtf_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/htmlrtf/RtfWriter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htmlrtf/RtfReportFormat_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htmlrtf/HtmlReportFormat_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htmlrtf/FormatTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htmlrtf/Readers.cpp
  LIBS reportconsole_export)
target_compile_definitions(report_export_htmlrtf_tests PRIVATE
  VARNEL_HTMLRTF_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/htmlrtf/golden")

# The readers on the shared audit fixture (PostgreSQL).
varnel_add_test(report_export_htmlrtf_reader_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/htmlrtf/FixtureReaders_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htmlrtf/Readers.cpp
  LIBS report_export_fixture reportconsole_export)
