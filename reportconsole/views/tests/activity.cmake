# The software activity pages: the console's scheduled jobs from a real job
# store, and the pages in the real main window offscreen.
varnel_add_test(report_activity_jobs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/activity/ScheduledJobLists_test.cpp
  LIBS reportconsole_schedules)

varnel_add_test(report_activity_pages_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/activity/ActivityPages_test.cpp
  LIBS reportconsole_program reportconsole_views reportconsole_data_testing gui_testing Qt6::Test)
set_target_properties(report_activity_pages_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(report_activity_pages_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportviews")
