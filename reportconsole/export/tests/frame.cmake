# The export frame: headings, permission texts, routing, outcomes, the
# grouped export's SELECTs and the failure paths. The shared audit fixture of
# every format's reader tests is built here too.
add_library(report_export_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/fixture/ExportFixture.cpp)
target_link_libraries(report_export_fixture PUBLIC reportconsole_export reportconsole_data_testing)

varnel_add_test(report_export_frame_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/frame/ExportTexts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame/ExportFrame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame/FrameTestApp.cpp
  LIBS report_export_fixture reportconsole_export)
