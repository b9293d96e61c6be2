#pragma once
// Where tests find the source tree, their fixtures, the resources and the build tree. The folders are
// compiled into test_paths.cpp alone: on the compile line of every test file they would keep the
// compiler cache from sharing results between clones in different folders.
#include <string>

namespace velquist::test {

const char* source_dir();    // the checkout
const char* fixtures_dir();  // tests/fixtures
const char* resource_dir();  // resource/ of the checkout
const char* build_dir();     // the build tree

// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::string& path);
// The bytes of a file under tests/fixtures; throws when it is missing.
std::string read_fixture(const std::string& relative_path);

}  // namespace velquist::test

// The names tests have always used; each is a `const char*` (join with std::string or QString, not as
// literals).
#define VELQUIST_SOURCE_DIR (::velquist::test::source_dir())
#define VELQUIST_FIXTURES_DIR (::velquist::test::fixtures_dir())
#define VELQUIST_RESOURCE_DIR (::velquist::test::resource_dir())
#define VELQUIST_BUILD_DIR (::velquist::test::build_dir())
