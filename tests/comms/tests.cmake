# Tests that hold the logger's fixed Wi-Fi port (7223) get a program of their own, so that ctest can
# run them one at a time without serialising the rest of the folder.
if(NOT TARGET test_comms)
  return()
endif()
# A test kills the fake logger program to leave its port's link behind.
add_dependencies(test_comms velquist-fake-logger)
set(velquist_fixed_port_tests ${CMAKE_CURRENT_SOURCE_DIR}/comms/socket/wifi_fixed_port_test.cpp)
get_target_property(velquist_comms_sources test_comms SOURCES)
list(REMOVE_ITEM velquist_comms_sources ${velquist_fixed_port_tests})
set_property(TARGET test_comms PROPERTY SOURCES ${velquist_comms_sources})

velquist_add_test_program(test_comms_fixed_port CORE ${velquist_fixed_port_tests})
add_dependencies(test_comms_fixed_port velquist-fake-logger)
# The test starts the program from the build tree (support/test_paths.h), where support programs are put.
velquist_discover_suites(test_comms_fixed_port PREFIX "comms.fixed_port." TIMEOUT 300
  RESOURCE_LOCK velquist_wifi_port_7223)
