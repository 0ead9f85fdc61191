# The agent update wizard: its run over real settings stores and agent
# folders, and its two pages clicked offscreen.
set(UPDATE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/update)
varnel_add_test(agents_update_tests SOURCES ${UPDATE_TEST_DIR}/AgentUpdateRun_test.cpp
  LIBS settingsconsole_agents platform_paths)

if(TARGET settingsconsole_agents_gui)
  varnel_add_test(agents_update_gui_tests SOURCES ${UPDATE_TEST_DIR}/AgentUpdateGui_test.cpp
    LIBS settingsconsole_agents_gui gui_testing platform_paths Qt6::Test)
  target_compile_definitions(agents_update_gui_tests PRIVATE
    VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/agents")
endif()

# The filer agent page's checks and its local-settings run on this machine
# under the service supervisor, with the real GpoSettings.
varnel_add_test(agents_filer_agent_tests SOURCES ${UPDATE_TEST_DIR}/FilerAgentSetup_test.cpp
  LIBS settingsconsole_agents agenthost_gposettings platform_paths platform_service)
add_dependencies(agents_filer_agent_tests GpoSettings ServiceSupervisor)

if(TARGET settingsconsole_agents_gui)
  varnel_add_test(agents_filer_page_gui_tests SOURCES ${UPDATE_TEST_DIR}/NetAgentPageGui_test.cpp
    LIBS settingsconsole_agents_gui gui_testing platform_paths platform_service Qt6::Test)
  target_compile_definitions(agents_filer_page_gui_tests PRIVATE
    VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/agents")
  add_dependencies(agents_filer_page_gui_tests GpoSettings ServiceSupervisor)
endif()
