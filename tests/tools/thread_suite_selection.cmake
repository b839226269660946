# cmake -DFILTER=<gtest filter> -P thread_suite_selection.cmake <suite>...
# Fails when one of the given suites lists a test under the threading filter:
# the thread-sanitizer flavour builds only the suites in orvex_thread_tests, so
# such a test would never run there.
# The suites are the arguments after the script's name.
set(programs "")
set(first 0)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(first AND i GREATER_EQUAL first)
    list(APPEND programs "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "-P")
    math(EXPR first "${i} + 2")
  endif()
endforeach()
if(NOT programs)
  message(FATAL_ERROR "no suites given")
endif()
set(missed "")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${program}" --gtest_list_tests "--gtest_filter=${FILTER}"
    OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${rc})")
  endif()
  # Test names are the indented lines.
  if(listed MATCHES "(^|\n)  [^ \n]")
    string(APPEND missed "${program}:\n${listed}")
  endif()
endforeach()
if(missed)
  message(FATAL_ERROR "threading tests in suites outside orvex_thread_tests "
    "(cmake/OrvexTargets.cmake did not see them):\n${missed}")
endif()
list(LENGTH programs count)
message(STATUS "${count} suites without threading tests")
