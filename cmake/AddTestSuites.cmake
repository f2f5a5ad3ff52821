# Run by CTest before the tests of one test program (see payroll_tests in
# Project.cmake): lists the program's tests and writes one CTest test per
# test suite into OUT, so that a suite runs in one process (its fixtures
# and the program's start are paid once) while the suites of all programs
# run in parallel.
#   EXE: the test program, OUT: the file of CTest commands, TARGET: its
#   name, WORKDIR: the folder the tests run in, ENVIRONMENT: their
#   environment (a ;-list).
execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(suite AND line MATCHES "^  [^ ]")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(content "")
foreach(suite IN LISTS suites)
  set(name "${TARGET}:${suite}")
  string(APPEND content
    "add_test([=[${name}]=] [=[${EXE}]=] [=[--gtest_filter=${suite}.*]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=]"
    " ENVIRONMENT [=[${ENVIRONMENT}]=] COST ${count_${suite}})\n")
endforeach()
file(WRITE "${OUT}" "${content}")
