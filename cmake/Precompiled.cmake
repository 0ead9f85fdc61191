# Precompiled headers for the Qt and GoogleTest code. Most of the build's
# time goes to parsing Qt's and GoogleTest's headers again for each file; a
# handful of shared header sets are compiled once and every target that links
# the same kind of libraries reuses one. Where a set does not fit a target's
# flags, GCC ignores it and the headers are read as text, so a target never
# fails for it.
option(VARNEL_PCH "Precompile the Qt and GoogleTest headers the sources share" ON)

function(varnel_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    varnel_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The header kinds a list of linked libraries brings to a compilation:
# widgets (Qt6::Widgets), qtest (Qt6::Test), qt (any Qt module: Qt's
# position-independent code changes the flags), gtest. Libraries of this
# project count by what they pass on to their users.
function(varnel_kinds_of_links links out)
  set(kinds "")
  foreach(lib IN LISTS links)
    if(lib MATCHES "^\\$<LINK_ONLY:")
      continue()  # linked, not compiled against
    endif()
    if(lib STREQUAL "Qt6::Widgets")
      list(APPEND kinds widgets qt)
    elseif(lib STREQUAL "Qt6::Test")
      list(APPEND kinds qtest qt)
    elseif(lib MATCHES "^Qt6::")
      list(APPEND kinds qt)
    elseif(lib MATCHES "^GTest::(gtest|gtest_main|GTest|Main)$")
      list(APPEND kinds gtest)
    elseif(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        get_property(known GLOBAL PROPERTY VARNEL_KINDS_${lib} SET)
        if(NOT known)
          set_property(GLOBAL PROPERTY VARNEL_KINDS_${lib} "")  # against cycles
          get_target_property(passed ${lib} INTERFACE_LINK_LIBRARIES)
          set(more "")
          if(passed)
            varnel_kinds_of_links("${passed}" more)
          endif()
          set_property(GLOBAL PROPERTY VARNEL_KINDS_${lib} "${more}")
        endif()
        get_property(more GLOBAL PROPERTY VARNEL_KINDS_${lib})
        list(APPEND kinds ${more})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES kinds)
  list(SORT kinds)
  set(${out} "${kinds}" PARENT_SCOPE)
endfunction()

set(VARNEL_PCH_STD <algorithm> <chrono> <filesystem> <functional> <map> <memory> <optional> <set> <string>
    <thread> <vector>)
set(VARNEL_PCH_GTEST <gtest/gtest.h>)
set(VARNEL_PCH_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QGroupBox>
    <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QPainter>
    <QPointer> <QPushButton> <QRadioButton> <QString> <QStringList> <QStyle> <QTimer> <QToolButton>
    <QTreeWidget> <QVBoxLayout> <QWidget> <QWizard> <QWizardPage>)

function(varnel_precompile_headers)
  if(NOT VARNEL_PCH)
    return()
  endif()
  set(empty ${CMAKE_BINARY_DIR}/varnel_pch.cpp)
  file(WRITE ${empty} "// The precompiled headers' own translation unit.\n")
  varnel_all_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.c$")
    if(sources)
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    varnel_kinds_of_links("${links}" kinds)
    # Qt's test headers stay out: Qt defines the test's own folders for each
    # target, and a set compiled with other values would be ignored.
    list(REMOVE_ITEM kinds qtest)
    if("widgets" IN_LIST kinds)
      list(REMOVE_ITEM kinds qt)
    endif()
    if(NOT kinds OR kinds STREQUAL "qt")
      continue()
    endif()
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      continue()  # position-independent code: another set of flags
    endif()
    string(REPLACE ";" "_" suffix "${kinds}")
    set(provider varnel_pch_${suffix})
    if(NOT TARGET ${provider})
      add_library(${provider} STATIC ${empty})
      set(headers ${VARNEL_PCH_STD})
      if("gtest" IN_LIST kinds)
        target_link_libraries(${provider} PRIVATE GTest::gtest)
        list(APPEND headers ${VARNEL_PCH_GTEST})
      endif()
      if("qt" IN_LIST kinds)
        target_link_libraries(${provider} PRIVATE Qt6::Core)
      endif()
      if("widgets" IN_LIST kinds)
        target_link_libraries(${provider} PRIVATE Qt6::Widgets)
        list(APPEND headers ${VARNEL_PCH_WIDGETS})
      endif()
      target_precompile_headers(${provider} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${provider})
    # GCC 12 reports its middle-end checks of memcpy (array bounds, string
    # overflow and overread, restrict) inside libstdc++'s string code inlined
    # into ours (std::string + "literal") when the headers come precompiled;
    # the same code compiles clean without them. -DVARNEL_PCH=OFF builds
    # with the headers as text and these checks on.
    set(quiet -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
    target_compile_options(${target} PRIVATE
      "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:${quiet}>")
  endforeach()
endfunction()
