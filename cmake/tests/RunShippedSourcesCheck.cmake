# Configures the fixture once per case: a test file anywhere in what the module takes in
# fails the configuration with the file's name; the clean module configures.
#   cmake -D FIXTURE=<folder> -D WORK=<folder> -D QEL_CMAKE_DIR=<folder> -D GENERATOR=<name> -P <this>
set(cases
  "own|tests/part.cpp"
  "objects|doubles/part.cpp"
  "static|testing/part.cpp"
  "passed|tests/part.cpp"
  "clean|")
file(REMOVE_RECURSE "${WORK}")
set(faults "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 case)
  list(LENGTH fields n)
  set(named "")
  if(n GREATER 1)
    list(GET fields 1 named)
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${FIXTURE}" -B "${WORK}" -G "${GENERATOR}" "-DCASE=${case}"
            "-DQEL_CMAKE_DIR=${QEL_CMAKE_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  string(FIND "${err}" "fixture_module ships test code" said)
  if(named)
    string(FIND "${err}" "  ${named}" found)
    if(result EQUAL 0 OR said EQUAL -1 OR found EQUAL -1)
      list(APPEND faults "${case}: not refused with ${named} named (exit ${result}):\n${err}")
    endif()
  elseif(NOT result EQUAL 0 OR NOT said EQUAL -1)
    list(APPEND faults "${case}: refused (exit ${result}):\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
