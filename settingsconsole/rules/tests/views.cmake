# Policy and rule management views: the grids' refills, the policy details,
# the object-list change and the views themselves.
varnel_add_test(rules_views_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/views/ViewsRefill_test.cpp
  LIBS settingsconsole_rules)

varnel_add_test(rules_views_gui_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/views/ViewsGui_test.cpp
  LIBS settingsconsole_rules_gui settingsconsole_shell_gui settingsconsole_program gui_testing Qt6::Test)
target_compile_definitions(rules_views_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/rules")
