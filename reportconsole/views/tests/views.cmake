# The first and second result views: their row layouts, and the real main
# window offscreen over the private cluster.
varnel_add_test(report_result_views_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/views/FlatReportRows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/views/ResultViewsWindow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/views/ViewDateForms_test.cpp
  LIBS reportconsole_program reportconsole_views reportconsole_data_testing gui_testing Qt6::Test)
set_target_properties(report_result_views_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(report_result_views_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportviews")
