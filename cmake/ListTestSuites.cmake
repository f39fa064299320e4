# Run after a test program is linked: lists its suites and writes one ctest entry per
# suite. A suite's tests share a process, which spares the start-up of a sanitized
# program (most of a short test's run) once per test instead of once per suite.
#
# Suites named in ISOLATED (a comma-separated list) test what a process holds once, such
# as settings read on first use: each of their tests gets an entry and a process of its own.
#
# Inputs: TEST_BIN, TEST_NAME, OUT, WORKDIR, BIN_DIR, ISOLATED.
cmake_policy(VERSION 3.20)

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "QEL_BIN_DIR=${BIN_DIR}" "${TEST_BIN}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TEST_BIN} failed (${status}):\n${errors}")
endif()

string(REPLACE "," ";" isolated "${ISOLATED}")
set(script "")
set(suite "")
function(add_entry name filter)
  string(APPEND script
    "add_test([==[${TEST_NAME}.${name}]==] [==[${TEST_BIN}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${TEST_NAME}.${name}]==] PROPERTIES"
    " WORKING_DIRECTORY [==[${WORKDIR}]==] ENVIRONMENT [==[QEL_BIN_DIR=${BIN_DIR}]==])\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start at the margin and end with a dot; typed suites add a comment. Test
  # lines are indented, parameterised ones with a comment after the name.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST isolated)
      add_entry("${suite}" "${suite}.*")
    endif()
  elseif(line MATCHES "^  ([^ #][^ ]*)( .*)?$" AND suite IN_LIST isolated)
    add_entry("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
if(script STREQUAL "")
  message(FATAL_ERROR "${TEST_BIN} lists no tests")
endif()
file(WRITE "${OUT}.tmp" "${script}")
file(RENAME "${OUT}.tmp" "${OUT}")
