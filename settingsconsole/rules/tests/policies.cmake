# The policy editor: its session and scope summary on real settings files,
# and the dialog driven offscreen on the real main frame.
varnel_add_test(rules_policies_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/policies/PolicyScope_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/policies/PolicyEditorSession_test.cpp
  LIBS settingsconsole_rules)

varnel_add_test(rules_policies_gui_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/policies/PolicyEditorGui_test.cpp
  LIBS settingsconsole_rules_gui gui_testing Qt6::Test)
set_target_properties(rules_policies_gui_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(rules_policies_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/rules")
