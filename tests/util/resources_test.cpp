// Where the application's resources are read from: the base folder it sets, else beside the program.
#include "util/resources.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace resources_test {

TEST(Resources, UnderTheBaseSetElseBesideTheProgram) {
  const std::string saved = velquist::resource_base();
  velquist::set_resource_base("/opt/velquist");
  EXPECT_EQ(velquist::resource_path("help/help_text.json"), std::filesystem::path("/opt/velquist/resource/help/help_text.json"));
  velquist::set_resource_base("");
  EXPECT_EQ(velquist::resource_base(), QCoreApplication::applicationDirPath().toStdString());
  velquist::set_resource_base(saved);
}

}  // namespace resources_test
