# Users, user groups and their directory import.
target_link_libraries(settingsconsole_lists_gui PUBLIC dbwizard_widgets)

varnel_add_test(lists_users_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/users/UserGroupRules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/users/UserDirectoryImport_test.cpp
  LIBS settingsconsole_lists platform_directory_testing platform_registry platform_paths)
varnel_add_test(lists_users_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/users/UserGroupsGui_test.cpp
  LIBS settingsconsole_lists_gui gui_testing platform_directory_testing platform_paths Qt6::Test)
target_compile_definitions(lists_users_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/lists")
