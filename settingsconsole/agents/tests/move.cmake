# The move of a filer's agent between agent systems: this machine and the
# test sshd as agent systems, a real settings store, the real GpoSettings
# under the service supervisor.
set(MOVE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/move)
varnel_add_test(agents_move_tests SOURCES ${MOVE_TEST_DIR}/AgentSystemMove_test.cpp
  LIBS settingsconsole_agents platform_paths platform_service platform_ssh_testing)
add_dependencies(agents_move_tests GpoSettings ServiceSupervisor)
if(TARGET HostControl)
  add_dependencies(agents_move_tests HostControl)
endif()

# The dialog filled and confirmed offscreen.
if(TARGET settingsconsole_agents_gui)
  varnel_add_test(agents_move_gui_tests SOURCES ${MOVE_TEST_DIR}/AgentHostInfoGui_test.cpp
    LIBS settingsconsole_agents_gui gui_testing platform_paths Qt6::Test)
  target_compile_definitions(agents_move_gui_tests PRIVATE
    VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/agents")
endif()

# The whole move between two test sshd agent systems (127.0.0.2 and
# 127.0.0.3) with the real engine, agent and coordinator against the filer
# peers, through the dialog and through the widget-free class.
if(TARGET settingsconsole_agents_gui)
  varnel_add_test(agents_move_systems_gui_tests SOURCES ${MOVE_TEST_DIR}/AgentMoveBetweenSystems_test.cpp
    LIBS settingsconsole_agents_gui agenthost_gposettings gui_testing platform_paths platform_service
      platform_registry platform_ssh_testing Qt6::Test)
  add_dependencies(agents_move_systems_gui_tests GpoSettings ServiceSupervisor)
  target_compile_definitions(agents_move_systems_gui_tests PRIVATE
    VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/agents")
  # The agent programs, the host's side and the filer peers are built in
  # folders that come later.
  function(varnel_agents_move_systems_programs)
    foreach(program HostControl FilerAgentService AuditAgent FilerCoordinator filer-peer filer-ontapi-peer)
      if(TARGET ${program})
        add_dependencies(agents_move_systems_gui_tests ${program})
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL varnel_agents_move_systems_programs)
endif()
