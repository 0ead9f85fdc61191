# End to end through the main frame's add-file-server wizard: the real
# engine, the service supervisor, the filer and agent peers and the private
# cluster.
set(E2E_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/e2e)
if(TARGET settingsconsole_agents_gui)
  varnel_add_test(agents_e2e_gui_tests SOURCES ${E2E_TEST_DIR}/AddFilerThroughTheFrame_test.cpp
    ${E2E_TEST_DIR}/AddWindowsServerThroughTheFrame_test.cpp
    LIBS settingsconsole_agents_gui settingsconsole_program gui_testing auditdb_pgtest platform_paths platform_service platform_registry
      platform_directory platform_directory_testing Qt6::Test)
  add_dependencies(agents_e2e_gui_tests auditdb_schema_script GpoSettings ServiceSupervisor)
  target_compile_definitions(agents_e2e_gui_tests PRIVATE
    VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/agents")
  # The agent programs and the filer and agent peers are built in folders that come later.
  function(varnel_agents_e2e_programs)
    foreach(program FilerAgentService AuditAgent FilerCoordinator Uninstall PolicyRemover filer-peer filer-ontapi-peer WinAgentService
                    WinAgentPeer)
      if(TARGET ${program})
        add_dependencies(agents_e2e_gui_tests ${program})
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL varnel_agents_e2e_programs)
endif()
