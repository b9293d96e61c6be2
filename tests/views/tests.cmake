# Screenshots of the dialogs and the toolbar: a program of their own, labelled "screenshot" so `make screenshots` runs them.
file(GLOB views_screens CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/views/screens/*.cpp)
if(views_screens AND NOT VELQUIST_CORE_ONLY)
  velquist_add_test_program(test_views_screens UI ${views_screens})
  velquist_discover_suites(test_views_screens PREFIX "views.screens." TIMEOUT 300 LABELS screenshot)
endif()

# The application's own tests (the wizard's preset step among them) read the archives of default presets
# and tracks this build makes.
if(TARGET test_views)
  add_dependencies(test_views default_mappings default_tracks)
endif()
