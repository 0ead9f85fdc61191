# The agent view, the port and service account dialogs: their decisions on
# the real registry, supervisor and CredentialTester, and the widgets on the
# real main window.
set(AGENTVIEW_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/agentview)
varnel_add_test(agents_agentview_tests SOURCES ${AGENTVIEW_TEST_DIR}/AgentViewCore_test.cpp
  LIBS settingsconsole_agents platform_paths platform_registry platform_service platform_firewall)
add_dependencies(agents_agentview_tests ServiceSupervisor CredentialTester)

if(TARGET settingsconsole_agents_gui)
  varnel_add_test(agents_agentview_gui_tests SOURCES ${AGENTVIEW_TEST_DIR}/AgentViewGui_test.cpp
    LIBS settingsconsole_agents_gui settingsconsole_program gui_testing platform_paths platform_registry platform_service platform_firewall
         demo_config auditdb_pgtest Qt6::Test)
  target_compile_definitions(agents_agentview_gui_tests PRIVATE
    VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/agents")
  add_dependencies(agents_agentview_gui_tests ServiceSupervisor CredentialTester)
endif()
