/*
 * Gives out the compiled-in test folders and reads whole files as bytes, with a stricter reader
 * for fixtures.
 */
#include "support/test_paths.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

// The folders come from this file's own compile definitions (tests/CMakeLists.txt).
namespace velquist::test {

const char* source_dir() { return VELQUIST_TEST_SOURCE_DIR; }
const char* fixtures_dir() { return VELQUIST_TEST_FIXTURES_DIR; }
const char* resource_dir() { return VELQUIST_TEST_RESOURCE_DIR; }
const char* build_dir() { return VELQUIST_TEST_BUILD_DIR; }

std::string read_file(const std::string& path) {
  // Binary keeps line ends as they are.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string read_fixture(const std::string& relative_path) {
  const std::string path = std::string(fixtures_dir()) + "/" + relative_path;
  // read_file() answers a missing file with an empty string, so the fixture is opened once
  // beforehand to tell missing from empty.
  if (!std::ifstream(path)) throw std::runtime_error("missing fixture " + relative_path);
  return read_file(path);
}

}  // namespace velquist::test
