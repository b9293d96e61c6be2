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
velquist_discover_suites(test_e2e_wifi PREFIX "e2e.wifi." TIMEOUT 300 RESOURCE_LOCK velquist_wifi_port_7223)
