# The side menu and home page screenshots (saved when VELQUIST_SCREENSHOTS names a folder: make screenshots).
add_test(NAME menu.screenshots COMMAND test_menu --gtest_filter=NavigationDrawerView.*:HomePageView.*)
set_tests_properties(menu.screenshots PROPERTIES LABELS screenshot TIMEOUT 120)
