# The console's program pieces: texts, utilities, report log, settings
# stores, custom reports and the scheduled-run dispatch; the program itself
# is started as a process by the scheduler's tick and by hand.
varnel_add_test(report_program_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/program/ReportTexts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program/ConsoleUtilities_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program/ReportSettingsStore_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program/CustomReports_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program/ScheduledJob_test.cpp
  LIBS reportconsole_shell reportconsole_data_dialogs reportconsole_data_testing)

# ReportConsole as a process: started by the scheduler's tick for an archive
# schedule on the private cluster, refused and unknown jobs, and the one
# interactive instance per user.
varnel_add_test(report_program_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program/ProgramProcess_test.cpp
  LIBS reportconsole_program reportconsole_data_testing platform_scheduler platform_service platform_ipc_qt
    gui_testing Qt6::Test)
add_dependencies(report_program_process_tests ReportConsole SchedulerTick)
target_compile_definitions(report_program_process_tests PRIVATE
  VARNEL_REPORT_CONSOLE="$<TARGET_FILE:ReportConsole>" VARNEL_SCHEDULER_TICK="$<TARGET_FILE:SchedulerTick>")

# The console's own dialogs offscreen behind the main frame, and the
# program's start-up connection over settings written by the console.
varnel_add_test(report_program_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program/ConsoleDialogs_test.cpp
  LIBS reportconsole_program reportconsole_data_testing gui_testing Qt6::Test)
target_compile_definitions(report_program_window_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportconsole")
# The audit schema script the test databases are made from lies beside the programs.
add_dependencies(report_program_window_tests auditdb_schema_script ReportConsole_help)
add_dependencies(report_program_process_tests auditdb_schema_script)

# The frame and every dialog the program installs open showing all their
# controls and texts.
varnel_add_test(report_program_windows_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program/ReportWindows_test.cpp
  LIBS reportconsole_program gui_testing platform_paths Qt6::Test)
target_compile_definitions(report_program_windows_tests PRIVATE
  VARNEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/reportconsole")
