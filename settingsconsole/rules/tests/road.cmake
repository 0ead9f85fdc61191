# The monitoring-time wizard program and the whole road through the widgets.
varnel_add_test(rules_road_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/road/TimeWizard_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/road/ActivityLogPrivate_test.cpp
  LIBS settingsconsole_timewizard gui_testing platform_paths Qt6::Test)
target_compile_definitions(rules_road_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/rules")
# One test starts the program from the build.
add_dependencies(rules_road_tests MonitoringTimeWizard)

varnel_add_test(rules_road_gui_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/road/RoadGui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/road/DemoConsole_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/road/AlertReload_test.cpp
  LIBS settingsconsole_rules_gui settingsconsole_lists_gui settingsconsole_shell_gui gui_testing agent_rules
       agent_exchange auditdb_pgtest demo_config platform_paths platform_registry Qt6::Test)
target_compile_definitions(rules_road_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/rules")
foreach(program AuditServer smtp-peer modem-peer)
  if(TARGET ${program})
    add_dependencies(rules_road_gui_tests ${program})
  endif()
endforeach()
