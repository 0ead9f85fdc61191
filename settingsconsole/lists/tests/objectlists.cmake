# Object lists, list management, progress and object-list modify dialogs.
varnel_add_test(lists_objectlists_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectlists/ObjectLists_test.cpp
  LIBS settingsconsole_lists)
varnel_add_test(lists_objectlists_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectlists/ObjectListsGui_test.cpp
  LIBS settingsconsole_lists_gui gui_testing platform_paths Qt6::Test)
target_compile_definitions(lists_objectlists_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/lists")
