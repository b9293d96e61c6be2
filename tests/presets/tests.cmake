# The catalogue's first-start test unpacks the archive this build makes.
if(TARGET test_presets)
  add_dependencies(test_presets default_mappings)
endif()
