# The console's window as its program starts it: what it stores and shows
# stays true, and it stays live during slow network and directory work.
varnel_add_test(settingsconsole_stays_true_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsStayTrue_test.cpp
  LIBS settingsconsole_program gui_testing platform_directory_testing platform_paths Qt6::Test)
target_compile_definitions(settingsconsole_stays_true_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/window")
add_dependencies(settingsconsole_stays_true_tests smtp-peer)
