# Helpers shared by every folder of the build.

set(QEL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The product's version: every module's record carries it as its product version and, unless
# the module sets its own with qel_module_version, as its file version too.
set(QEL_PRODUCT_VERSION "7.0.0.1" CACHE STRING "The product version of every module (four numbers)")

# An in-process server or resource library: a shared module named exactly <name>.so,
# with hidden symbols so that the shared code compiled into several modules never
# interposes across them; only the entry points marked for export are visible. Each
# module carries its file version record, read as data by GetFileVersionInfo.
function(qel_add_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    QEL_FILE_VERSION "${QEL_PRODUCT_VERSION}"
    QEL_FILE_DESCRIPTION "${name}")
  set(record "${CMAKE_CURRENT_BINARY_DIR}/${name}_version_record.cpp")
  add_custom_command(OUTPUT "${record}"
    COMMAND "${Python3_EXECUTABLE}" "${QEL_CMAKE_DIR}/version_record.py"
            --name "${name}"
            --file-version "$<TARGET_PROPERTY:${name},QEL_FILE_VERSION>"
            --product-version "${QEL_PRODUCT_VERSION}"
            --description "$<TARGET_PROPERTY:${name},QEL_FILE_DESCRIPTION>"
            --output "${record}"
    DEPENDS "${QEL_CMAKE_DIR}/version_record.py"
    VERBATIM)
  target_sources(${name} PRIVATE "${record}")
endfunction()

# A module's own file version (four numbers) and description in its version record.
function(qel_module_version name)
  cmake_parse_arguments(V "" "FILE_VERSION;DESCRIPTION" "" ${ARGN})
  if(V_FILE_VERSION)
    set_target_properties(${name} PROPERTIES QEL_FILE_VERSION "${V_FILE_VERSION}")
  endif()
  if(V_DESCRIPTION)
    set_target_properties(${name} PROPERTIES QEL_FILE_DESCRIPTION "${V_DESCRIPTION}")
  endif()
endfunction()

# A GoogleTest program, run by ctest one suite at a time. The test main gives every test
# a fresh temporary registry. ISOLATED_SUITES run each test in a process of its own, for
# what a process loads once (regional settings read on first use, for one).
function(qel_add_test name)
  if(NOT QEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ISOLATED_SUITES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE qel_testing ${T_LIBS})
  # Start-up is paid once per suite: a position-dependent program spares the loader
  # millions of relative relocations (about a third of a short sanitized run).
  target_link_options(${name} PRIVATE -no-pie)
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  string(REPLACE ";" "," isolated "${T_ISOLATED_SUITES}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TEST_BIN=$<TARGET_FILE:${name}>" -D "TEST_NAME=${name}"
            -D "OUT=${suites}" -D "WORKDIR=${QEL_RUNTIME_DIR}" -D "BIN_DIR=${QEL_RUNTIME_DIR}"
            -D "ISOLATED=${isolated}"
            -P "${QEL_CMAKE_DIR}/ListTestSuites.cmake"
    VERBATIM)
  # ctest reads the list when it starts; a program not built yet shows as a failing entry.
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include}"
    "if(EXISTS [==[${suites}]==])\n"
    "  include([==[${suites}]==])\n"
    "else()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()
