# The catalogue's first-use test unpacks the archive this build makes.
if(TARGET test_tracks)
  add_dependencies(test_tracks default_tracks)
endif()
