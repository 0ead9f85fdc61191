# Member-list views and their editors.
varnel_add_test(lists_memberlists_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memberlists/MemberListEditing_test.cpp
  LIBS settingsconsole_lists)
varnel_add_test(lists_memberlists_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memberlists/MemberListsGui_test.cpp
  LIBS settingsconsole_lists_gui settingsconsole_foundation_servertree gui_testing platform_paths Qt6::Test)
target_compile_definitions(lists_memberlists_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/lists")
