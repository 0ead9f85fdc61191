# Object-list wizard, monitoring time, audit status notification and the
# object list name dialog.
varnel_add_test(agents_objectlists_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectlists/ObjectListWizardRules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/objectlists/AlertNotifyFile_test.cpp
  LIBS settingsconsole_agents platform_paths)
varnel_add_test(agents_objectlists_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectlists/ObjectListWizardGui_test.cpp
  LIBS settingsconsole_agents_gui settingsconsole_lists_gui settingsconsole_program settingsconsole_foundation_auditdb gui_testing platform_paths
       Qt6::Test)
target_compile_definitions(agents_objectlists_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/agents")
