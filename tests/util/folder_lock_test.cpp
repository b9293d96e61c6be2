#include "util/folder_lock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

namespace folder_lock_test {

using velquist::FolderLock;

// One holder at a time, named to the next with the note it left (where to reach it); the folder is free
// again once the holder lets go. (Advisory locks belong to an open file, so a second lock of this process
// meets the first as another process would.)
TEST(FolderLock, OneHolderAtATimeNamedToTheNext) {
  QTemporaryDir dir;
  const std::filesystem::path folder = dir.path().toStdString();
  {
    FolderLock first(folder, "velquist.lock", "/run/user/1000/velquist-1000-0123456789abcdef.sock");
    ASSERT_EQ(first.state(), FolderLock::State::Held) << first.error();
    FolderLock second(folder, "velquist.lock", "/run/user/1000/other.sock");
    EXPECT_EQ(second.state(), FolderLock::State::HeldElsewhere);
    EXPECT_EQ(second.holder(), std::optional<long>(::getpid()));
    EXPECT_EQ(second.holder_note(), std::optional<std::string>("/run/user/1000/velquist-1000-0123456789abcdef.sock"));
  }
  {
    // A holder without a note (as an earlier version wrote the file) is named all the same.
    FolderLock first(folder, "velquist.lock");
    ASSERT_EQ(first.state(), FolderLock::State::Held) << first.error();
    FolderLock second(folder, "velquist.lock");
    EXPECT_EQ(second.holder(), std::optional<long>(::getpid()));
    EXPECT_EQ(second.holder_note(), std::nullopt);
  }
  FolderLock again(folder, "velquist.lock");
  EXPECT_EQ(again.state(), FolderLock::State::Held);

  FolderLock nowhere(folder / "missing", "velquist.lock");
  EXPECT_EQ(nowhere.state(), FolderLock::State::Failed);
  EXPECT_EQ(nowhere.error(), std::strerror(ENOENT));
}

}  // namespace folder_lock_test
