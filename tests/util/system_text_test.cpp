#include "util/system_text.h"

#include "support/german_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace velquist {
namespace system_text_test {

// The reasons the program quotes from the system stay English whatever the desktop's language.
TEST(SystemErrorText, EnglishUnderAGermanDesktop) {
  test::ScopedGermanMessages german;
  if (!german.active()) GTEST_SKIP() << german.why_not();
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(system_error_text(std::make_error_code(std::errc::permission_denied)), "Permission denied");
  std::error_code ec;
  std::filesystem::create_directory("/nonexistent-parent/child", ec);
  EXPECT_EQ(system_error_text(ec), "No such file or directory");
}

}  // namespace system_text_test
}  // namespace velquist
