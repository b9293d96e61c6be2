# ctest runs one process per GoogleTest suite, not per test: a test program starts in about half a second
# (a second under the sanitizers: hundreds of shared libraries), which was a third of the whole test time.
# After each build of a test program its suites are listed and written as ctest tests named
# <prefix><Suite>, each running `<program> --gtest_filter=<Suite>.*`. The tests of a suite share a process;
# they never shared state on purpose, and a failure names the test in the output.
#
#   velquist_discover_suites(<target> PREFIX <prefix> [TIMEOUT <s>] [RESOURCE_LOCK <name>] [LABELS <label>]
#                            [SPLIT <regex>] [DISPLAY <regex>] [SOFTWARE <regex>])
#
# Suites whose name matches SPLIT run one process per test (<prefix><Suite>.<Test>): long tests of one suite
# then run side by side instead of one after the other. Suites whose name matches DISPLAY run through
# tests/support/runner/with-display: on a display with OpenGL (a virtual X server when there is none).
# Suites whose name matches SOFTWARE run with QT_QUICK_BACKEND=software: their windows are drawn by the
# software scene graph wherever they run.
#
# The list of test names is also set as <target>_TESTS for later include files (labels).
#
# In script mode (cmake -P) this file writes the list: TEST_EXECUTABLE, TEST_PREFIX, TEST_TARGET, CTEST_FILE,
# TEST_WORKING_DIR, TEST_SPLIT, TEST_DISPLAY with TEST_DISPLAY_WRAPPER, TEST_SOFTWARE and TEST_PROPERTIES (a ;-list of
# property/value pairs, "|" standing for ";").

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT DEFINED ENV{ASAN_OPTIONS})
    # The listing itself leaks nothing worth a report, and a report would fail the build.
    set(ENV{ASAN_OPTIONS} detect_leaks=0)
  endif()
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}" TIMEOUT 120
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${listing_errors}")
  endif()
  string(REPLACE "|" ";" properties "${TEST_PROPERTIES}")
  set(content "")
  set(names "")
  set(split_suite "")
  macro(velquist_add_listed name filter)
    set(command "[==[${TEST_EXECUTABLE}]==]")
    if(TEST_DISPLAY AND suite MATCHES "${TEST_DISPLAY}")
      set(command "[==[${TEST_DISPLAY_WRAPPER}]==] ${command}")
    endif()
    if(TEST_SOFTWARE AND suite MATCHES "${TEST_SOFTWARE}")
      set(command "[==[${CMAKE_COMMAND}]==] -E env QT_QUICK_BACKEND=software ${command}")
    endif()
    string(APPEND content "add_test([==[${name}]==] ${command} [==[--gtest_filter=${filter}]==])\n")
    string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]")
    foreach(item IN LISTS properties)
      string(APPEND content " [==[${item}]==]")
    endforeach()
    string(APPEND content ")\n")
    list(APPEND names "${name}")
  endmacro()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start at the first column and end with "." (a typed suite adds "  # TypeParam = ...");
    # test lines are indented (a parameterised one adds "  # GetParam() = ...").
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      set(split_suite "")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        continue()
      endif()
      if(TEST_SPLIT AND suite MATCHES "${TEST_SPLIT}")
        set(split_suite "${suite}")
      else()
        velquist_add_listed("${TEST_PREFIX}${suite}" "${suite}.*")
      endif()
    elseif(split_suite AND line MATCHES "^  ([A-Za-z0-9_/]+)")
      set(test "${CMAKE_MATCH_1}")
      if(NOT test MATCHES "^DISABLED_")
        velquist_add_listed("${TEST_PREFIX}${split_suite}.${test}" "${split_suite}.${test}")
      endif()
    endif()
  endforeach()
  string(APPEND content "set(${TEST_TARGET}_TESTS [==[${names}]==])\n")
  file(WRITE "${CTEST_FILE}" "${content}")
  return()
endif()

set(VELQUIST_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(velquist_discover_suites target)
  cmake_parse_arguments(arg "" "PREFIX;TIMEOUT;RESOURCE_LOCK;LABELS;SPLIT;DISPLAY;SOFTWARE" "" ${ARGN})
  set(properties "")
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${arg_RESOURCE_LOCK})
  endif()
  if(arg_LABELS)
    list(APPEND properties LABELS ${arg_LABELS})
  endif()
  string(REPLACE ";" "|" properties "${properties}")
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D TEST_PREFIX=${arg_PREFIX}
      -D TEST_TARGET=${target} -D CTEST_FILE=${ctest_file} -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
      -D TEST_PROPERTIES=${properties} -D TEST_SPLIT=${arg_SPLIT} -D TEST_DISPLAY=${arg_DISPLAY}
      -D TEST_SOFTWARE=${arg_SOFTWARE}
      -D TEST_DISPLAY_WRAPPER=${PROJECT_SOURCE_DIR}/tests/support/runner/with-display -P ${VELQUIST_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
