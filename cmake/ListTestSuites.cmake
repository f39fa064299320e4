# Run after a test program is linked: lists its suites and writes one ctest entry per
# suite. A suite's tests share a process, which spares the start-up of a sanitized
# program (most of a short test's run) once per test instead of once per suite.
#
# Inputs: TEST_BIN, TEST_NAME, OUT, WORKDIR, BIN_DIR.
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

set(script "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start at the margin and end with a dot; typed suites add a comment.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${TEST_NAME}.${suite}]==] [==[${TEST_BIN}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${TEST_NAME}.${suite}]==] PROPERTIES"
      " WORKING_DIRECTORY [==[${WORKDIR}]==] ENVIRONMENT [==[QEL_BIN_DIR=${BIN_DIR}]==])\n")
  endif()
endforeach()
if(script STREQUAL "")
  message(FATAL_ERROR "${TEST_BIN} lists no tests")
endif()
file(WRITE "${OUT}.tmp" "${script}")
file(RENAME "${OUT}.tmp" "${OUT}")
