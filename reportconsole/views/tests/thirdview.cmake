# The third result view: its grouped report layouts, and the real main
# window offscreen over the private cluster.
varnel_add_test(report_third_view_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/thirdview/GroupedLayouts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/thirdview/ThirdViewWindow_test.cpp
  LIBS reportconsole_program reportconsole_views reportconsole_data_testing gui_testing Qt6::Test)
set_target_properties(report_third_view_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(report_third_view_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportviews")
add_dependencies(report_third_view_tests auditdb_schema_script)
