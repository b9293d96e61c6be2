#include "support/test_paths.h"

// The folders come from this file's own compile definitions (tests/CMakeLists.txt).
namespace velquist::test {

const char* source_dir() { return VELQUIST_TEST_SOURCE_DIR; }
const char* fixtures_dir() { return VELQUIST_TEST_FIXTURES_DIR; }
const char* resource_dir() { return VELQUIST_TEST_RESOURCE_DIR; }
const char* build_dir() { return VELQUIST_TEST_BUILD_DIR; }

}  // namespace velquist::test
