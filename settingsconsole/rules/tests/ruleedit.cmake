# The rule editor and the add-rule wizard.
varnel_add_test(rules_ruleedit_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ruleedit/RuleRecords_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/ruleedit/RuleChangeMarker_test.cpp
  LIBS settingsconsole_rules gui)

varnel_add_test(rules_ruleedit_gui_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ruleedit/RuleDialogGui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/ruleedit/AddRuleWizardGui_test.cpp
  LIBS settingsconsole_rules_gui settingsconsole_shell_gui gui_testing Qt6::Test)
target_compile_definitions(rules_ruleedit_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/rules")
