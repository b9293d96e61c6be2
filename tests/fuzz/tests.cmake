# The replay test builds the fuzz targets' own sources with this tree's compiler and sanitizers.
if(TARGET test_fuzz)
  include(${PROJECT_SOURCE_DIR}/fuzz/sources.cmake)
  target_sources(test_fuzz PRIVATE ${VELQUIST_FUZZ_SOURCES})
  target_include_directories(test_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
endif()
