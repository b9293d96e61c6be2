#include "util/folder_lock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include <unistd.h>

namespace folder_lock_test {

using velquist::FolderLock;

// One holder at a time, named to the next; the folder is free again once the holder lets go. (Advisory
// locks belong to an open file, so a second lock of this process meets the first as another process would.)
TEST(FolderLock, OneHolderAtATimeNamedToTheNext) {
  QTemporaryDir dir;
  const std::filesystem::path folder = dir.path().toStdString();
  {
    FolderLock first(folder, "velquist.lock");
    ASSERT_EQ(first.state(), FolderLock::State::Held) << first.error();
    FolderLock second(folder, "velquist.lock");
    EXPECT_EQ(second.state(), FolderLock::State::HeldElsewhere);
    EXPECT_EQ(second.holder(), std::optional<long>(::getpid()));
  }
  FolderLock again(folder, "velquist.lock");
  EXPECT_EQ(again.state(), FolderLock::State::Held);

  FolderLock nowhere(folder / "missing", "velquist.lock");
  EXPECT_EQ(nowhere.state(), FolderLock::State::Failed);
  EXPECT_EQ(nowhere.error(), std::strerror(ENOENT));
}

}  // namespace folder_lock_test
