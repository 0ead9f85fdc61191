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
