# The status page's run, the add-file-server checks and the agent-system
# service operations: decisions on real settings stores, the local host and
# the supervisor; the pages clicked offscreen.
set(ADDSERVER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/addserver)
varnel_add_test(agents_addserver_tests
  SOURCES ${ADDSERVER_TEST_DIR}/AgentStatusRun_test.cpp ${ADDSERVER_TEST_DIR}/AgentSystemServices_test.cpp
    ${ADDSERVER_TEST_DIR}/AddFileServerChecks_test.cpp
  LIBS settingsconsole_agents platform_paths platform_service)
add_dependencies(agents_addserver_tests ServiceSupervisor)

if(TARGET settingsconsole_agents_gui)
  varnel_add_test(agents_addserver_gui_tests SOURCES ${ADDSERVER_TEST_DIR}/AgentStatusPageGui_test.cpp
    LIBS settingsconsole_agents_gui settingsconsole_program gui_testing auditdb_pgtest platform_paths Qt6::Test)
  add_dependencies(agents_addserver_gui_tests auditdb_schema_script)
  target_compile_definitions(agents_addserver_gui_tests PRIVATE
    VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/agents")
endif()

# The filer page's account test runs against the ONTAPI peer, built in a
# folder that comes later.
target_link_libraries(agents_addserver_tests PRIVATE platform_registry)
function(varnel_addserver_peer_dependency)
  if(TARGET filer-ontapi-peer)
    add_dependencies(agents_addserver_tests filer-ontapi-peer)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL varnel_addserver_peer_dependency)
