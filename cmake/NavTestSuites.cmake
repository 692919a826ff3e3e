# Run after a test binary is linked: lists its GoogleTest suites and
# writes one CTest test per suite (Suite.* as the filter), so that a suite's
# set-up (cards built, programs started) is done once per suite and not once
# per test, and the binary's start-up is paid per suite.
#
#   cmake -D TEST_EXE=... -D TEST_DIR=... -D TEST_ENV=... -D OUT=... -P NavTestSuites.cmake
execute_process(
  COMMAND "${TEST_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_DIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed (${rc}):\n${errors}\n${listing}")
endif()

# Brackets and semicolons in parameter comments would confuse the list
# handling below; only the suite lines matter.
string(REPLACE ";" " " listing "${listing}")
string(REPLACE "[" " " listing "${listing}")
string(REPLACE "]" " " listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_DIR}]==]"
      " ENVIRONMENT [==[${TEST_ENV}]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXE} lists no test suite")
endif()
file(WRITE "${OUT}" "${script}")
