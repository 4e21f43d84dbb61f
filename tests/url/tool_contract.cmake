# Runs nestlane-url on a fixed input and compares its output with the expected lines: the exact
# member order, one line per input line (blank lines skipped), {"failure":true} for inputs that
# do not parse, for failing bases and for lines that are not the documented JSON, and exit
# status 1 when any line was bad. Then checks that --bench prints its one result line.
# Usage: cmake -DTOOL=... -DDIR=... -P tool_contract.cmake
execute_process(
  COMMAND "${TOOL}"
  INPUT_FILE "${DIR}/input.jsonl"
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
file(READ "${DIR}/expected.jsonl" expected)
if(NOT output STREQUAL expected)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/nestlane-url-actual.jsonl" "${output}")
  message(FATAL_ERROR "nestlane-url output differs from ${DIR}/expected.jsonl; "
                      "actual output in ${CMAKE_CURRENT_BINARY_DIR}/nestlane-url-actual.jsonl")
endif()
if(NOT status EQUAL 1)
  message(FATAL_ERROR "nestlane-url exited with ${status}, expected 1 for an input with bad lines")
endif()
string(REGEX MATCHALL "line [0-9]+:" bad_lines "${errors}")
if(NOT bad_lines STREQUAL "line 9:;line 10:;line 11:;line 12:;line 13:")
  message(FATAL_ERROR "nestlane-url reported unexpected bad lines: ${errors}")
endif()

execute_process(
  COMMAND "${TOOL}" --bench 2
  INPUT_FILE "${DIR}/input.jsonl"
  OUTPUT_VARIABLE bench
  RESULT_VARIABLE status)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "nestlane-url --bench accepted bad lines (status ${status})")
endif()
foreach(input bench.jsonl bench_array.json)
  execute_process(
    COMMAND "${TOOL}" --bench 2
    INPUT_FILE "${DIR}/${input}"
    OUTPUT_VARIABLE bench
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT bench MATCHES "^ns_per_url: [0-9]+\\.[0-9]\n$")
    message(FATAL_ERROR "nestlane-url --bench on ${input} printed '${bench}' (status ${status})")
  endif()
endforeach()
