# Unity builds for the test programs: their files each parse GoogleTest, Qt's
# test headers and much of this project again, work that one file per batch
# does once. Test programs go to <build>/tests; one whose files do not compile
# together (two helpers of one name in anonymous namespaces) is listed in
# VARNEL_NO_UNITY or sets the target property VARNEL_NO_UNITY.
# -DVARNEL_UNITY_TESTS=OFF builds every file alone.
option(VARNEL_UNITY_TESTS "Compile the files of each test program in batches" ON)
set(VARNEL_NO_UNITY
  agent_tests agents_e2e_gui_tests foundation_checkgrid_tests foundation_grid_tests foundation_widgets_tests
  gui_controls_tests lists_schedules_gui_tests lists_users_tests remoteadmin_engine_tests report_export_htmlrtf_tests
  report_export_textcsv_tests report_filters_tests report_saves_tests report_views_tests rules_alerts_gui_tests
  rules_road_gui_tests server_tests settingsconsole_shell_tests)

function(varnel_unity_test_programs)
  if(NOT VARNEL_UNITY_TESTS)
    return()
  endif()
  varnel_all_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT type STREQUAL "EXECUTABLE" OR NOT folder STREQUAL "${CMAKE_BINARY_DIR}/tests")
      continue()
    endif()
    get_target_property(opted_out ${target} VARNEL_NO_UNITY)
    if(opted_out OR target IN_LIST VARNEL_NO_UNITY)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count GREATER 1)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      # A batch includes each file, so g++ takes a fixture in an anonymous
      # namespace for one of an included file and warns of every test on it.
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
  endforeach()
endfunction()
