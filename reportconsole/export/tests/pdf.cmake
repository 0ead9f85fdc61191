# The PDF writer and PDF report files: line splitting and measurement, then
# documents judged by qpdf, pdffonts and pdftotext, on small inputs and on
# the shared audit fixture.
varnel_add_test(report_export_pdf_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/pdf/PdfTestApp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pdf/PdfReaders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pdf/NucleusPdfParser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pdf/PdfReportFormat_test.cpp
  LIBS report_export_fixture reportconsole_export)
