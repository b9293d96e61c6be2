# Screenshots of the dialogs and the toolbar: a program of their own, labelled "screenshot" so `make screenshots` runs them.
file(GLOB views_screens CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/views/screens/*.cpp)
if(views_screens AND NOT VELQUIST_CORE_ONLY)
  velquist_add_test_program(test_views_screens UI ${views_screens})
  gtest_discover_tests(test_views_screens TEST_PREFIX "views.screens." DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
  velquist_label_discovered_tests(test_views_screens screenshot)
endif()
