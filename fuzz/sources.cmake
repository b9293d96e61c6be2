# The fuzz targets' sources, shared by the fuzzing program (fuzz/CMakeLists.txt, clang and libFuzzer) and
# the corpus replay test (tests/fuzz/tests.cmake, the sanitizer tree's compiler). Two readers of the UI
# folders are plain core code and are compiled in here: the configuration file check, the page check and the
# note of unfinished writes.
file(GLOB VELQUIST_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp ${PROJECT_SOURCE_DIR}/fuzz/*.h)
list(FILTER VELQUIST_FUZZ_SOURCES EXCLUDE REGEX "libfuzzer_main\\.cpp$")
list(APPEND VELQUIST_FUZZ_SOURCES
  ${PROJECT_SOURCE_DIR}/src/views/configuration/lgx/config_file.cpp
  ${PROJECT_SOURCE_DIR}/src/views/analysis/page_config_check.cpp
  ${PROJECT_SOURCE_DIR}/src/views/app/unsaved_writes.cpp)
