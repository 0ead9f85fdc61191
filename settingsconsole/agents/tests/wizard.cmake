# The agent wizard sheet, its server choice and credentials pages and the
# audit-database page: the decisions on real SQLite stores and the private
# PostgreSQL cluster, and the widgets clicked offscreen.
set(WIZARD_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/wizard)
varnel_add_test(agents_wizard_tests SOURCES ${WIZARD_TEST_DIR}/AgentWizardCore_test.cpp
  LIBS settingsconsole_agents auditdb_pgtest platform_paths)
add_dependencies(agents_wizard_tests auditdb_schema_script)

if(TARGET settingsconsole_agents_gui)
  varnel_add_test(agents_wizard_gui_tests SOURCES ${WIZARD_TEST_DIR}/AgentWizardGui_test.cpp
    LIBS settingsconsole_agents_gui gui_testing auditdb_pgtest platform_paths Qt6::Test)
  target_compile_definitions(agents_wizard_gui_tests PRIVATE
    VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/agents")
  add_dependencies(agents_wizard_gui_tests auditdb_schema_script)
endif()
