# Alert queries, message services and recipients.
varnel_add_test(rules_alerts_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/alerts/QueryLines_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/alerts/AccountRules_test.cpp
  LIBS settingsconsole_rules alertquery)

varnel_add_test(rules_alerts_gui_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/alerts/QueryBuilderGui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/alerts/AccountsGui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/alerts/RuleAlertPagesGui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/alerts/DemoViews_test.cpp
  LIBS settingsconsole_rules_gui settingsconsole_shell_gui gui_testing alertquery demo_config auditdb_pgtest Qt6::Test)
target_compile_definitions(rules_alerts_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/rules")
foreach(peer smtp-peer modem-peer)
  if(TARGET ${peer})
    add_dependencies(rules_alerts_gui_tests ${peer})
  endif()
endforeach()
