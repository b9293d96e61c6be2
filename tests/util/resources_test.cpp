// Where the application's resources are read from: the base folder it sets, else beside the program or,
// installed, under ../share/velquist.
#include "util/resources.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace resources_test {

TEST(Resources, UnderTheBaseSetElseBesideTheProgram) {
  const std::string saved = velquist::resource_base();
  velquist::set_resource_base("/opt/velquist");
  EXPECT_EQ(velquist::resource_path("help/help_text.json"), std::filesystem::path("/opt/velquist/resource/help/help_text.json"));
  velquist::set_resource_base("");
  EXPECT_EQ(velquist::resource_base(), QCoreApplication::applicationDirPath().toStdString());
  velquist::set_resource_base(saved);
}

// The build tree keeps the files beside the program; an installed program reads them from
// ../share/velquist; a program with neither looks beside itself (and says there what it misses).
TEST(Resources, TheProgramsFilesAreBesideItOrInstalledUnderShare) {
  namespace fs = std::filesystem;
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  fs::create_directories(root / "build/resource");
  fs::create_directories(root / "prefix/bin");
  fs::create_directories(root / "prefix/share/velquist/resource");
  fs::create_directories(root / "bare/bin");
  EXPECT_EQ(velquist::program_base((root / "build").string()), (root / "build").string());
  EXPECT_EQ(velquist::program_base((root / "prefix/bin").string()), (root / "prefix/share/velquist").string());
  EXPECT_EQ(velquist::program_base((root / "bare/bin").string()), (root / "bare/bin").string());
}

}  // namespace resources_test
