# The program under test and the fake logger program are built with the end-to-end tests.
add_dependencies(test_e2e velquist velquist-fake-logger)

# The Wi-Fi test holds the logger's fixed port (7223): a program of its own, run one at a time with the
# other users of that port.
set(e2e_wifi_tests ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wifi_e2e_test.cpp)
get_target_property(e2e_sources test_e2e SOURCES)
list(REMOVE_ITEM e2e_sources ${e2e_wifi_tests})
set_property(TARGET test_e2e PROPERTY SOURCES ${e2e_sources})
velquist_add_test_program(test_e2e_wifi UI ${e2e_wifi_tests})
add_dependencies(test_e2e_wifi velquist)
gtest_discover_tests(test_e2e_wifi TEST_PREFIX "e2e.wifi." DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "${VELQUIST_TEST_ENV}" TIMEOUT 120)
# The lock is set from an include file: next to an ENVIRONMENT list it would be lost.
set(e2e_lock_file ${CMAKE_CURRENT_BINARY_DIR}/test_e2e_wifi_lock.cmake)
file(WRITE ${e2e_lock_file} "if(DEFINED test_e2e_wifi_TESTS)\n  set_tests_properties(\${test_e2e_wifi_TESTS} PROPERTIES RESOURCE_LOCK velquist_wifi_port_7223)\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${e2e_lock_file})
