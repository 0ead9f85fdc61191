# The report filter dialogs: the saved filter lists on disk, and the filter
# picker, the time-span dialog and the remote path picker in the real main
# window, offscreen, over settings databases the settings store made.
varnel_add_test(report_filters_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/filters/FilterListFile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/FilterPicker_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/TimeSpanDialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/RemotePathPicker_test.cpp
  LIBS reportconsole_program reportconsole_views settingsstore gui_testing Qt6::Test)
set_target_properties(report_filters_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(report_filters_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportfilters")
