# Helpers shared by every folder of the build.

# An in-process server or resource library: a shared module named exactly <name>.so,
# with hidden symbols so that the shared code compiled into several modules never
# interposes across them; only the entry points marked for export are visible.
function(qel_add_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A GoogleTest program, run by ctest one test at a time. The test main gives every
# process a fresh temporary registry.
function(qel_add_test name)
  if(NOT QEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE qel_testing ${T_LIBS})
  # Every test runs in a process of its own, so start-up is paid once per test: a
  # position-dependent program spares the loader millions of relative relocations
  # (about a third of a sanitized test's run).
  target_link_options(${name} PRIVATE -no-pie)
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${QEL_RUNTIME_DIR}
    PROPERTIES ENVIRONMENT "QEL_BIN_DIR=${QEL_RUNTIME_DIR}")
endfunction()
