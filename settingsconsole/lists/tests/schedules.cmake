# Monitoring times, file-server entries, list entry dialogs and pickers.
target_link_libraries(settingsconsole_lists PUBLIC settingsconsole_foundation_files platform_process)
target_link_libraries(settingsconsole_lists_gui PUBLIC settingsconsole_foundation_servertree settingsconsole_foundation_checkgrids)

varnel_add_test(lists_schedules_tests
  SOURCES tests/schedules/ScheduleText_test.cpp tests/schedules/FileServerEntry_test.cpp
          tests/schedules/ListEntryRules_test.cpp
  LIBS settingsconsole_lists agent_rules)

varnel_add_test(lists_schedules_gui_tests
  SOURCES tests/schedules/gui/ScheduleGui_test.cpp tests/schedules/gui/EntryDialogsGui_test.cpp
  LIBS settingsconsole_lists_gui settingsconsole_program gui_testing agent_rules platform_paths platform_registry
    platform_net Qt6::Test)
target_compile_definitions(lists_schedules_gui_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/lists")
