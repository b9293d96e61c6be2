// The one notice about a data folder this user may only read: it grows with each thing told, names each
// once, goes when a save is written again, and leaves a thing kept elsewhere, or a folder that may be
// written, to its own notice.
#include "views/app/data_folder_notice.h"

#include "support/fake_app_notices.h"
#include "support/port_access.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace data_folder_notice_test {

using Part = DataFolderNotice::Part;

TEST(DataFolderNotice, ThingsOfAReadOnlyFolderShareOneNoticeThatGrows) {
  QTemporaryDir dir, elsewhere;
  const std::string folder = dir.path().toStdString();
  std::filesystem::create_directory(folder + "/venues");
  ReadOnlyFolder read_only;
  read_only.lock(folder);
  if (!read_only.cannot().empty()) GTEST_SKIP() << read_only.cannot();
  FakeAppNotices notices;
  DataFolderNotice notice(notices, folder);

  EXPECT_TRUE(notice.tell(Part::Presets, folder));
  EXPECT_TRUE(notice.tell(Part::Tracks, folder + "/venues"));
  // Kept elsewhere: not this cause.
  EXPECT_FALSE(notice.tell(Part::Sessions, elsewhere.path().toStdString() + "/datastore.sq3"));
  EXPECT_FALSE(notice.tell(Part::Sessions, folder + "-other/datastore.sq3"));
  EXPECT_TRUE(notice.tell(Part::Preferences, folder + "/./"));
  const std::string key = std::string("toast ") + DataFolderNotice::DATA_FOLDER_NOTICE + ": ";
  const std::string start = "This user may only read the data folder " + folder + ": no ";
  const std::string end =
      " can be saved, and those at hand can still be used. Make the folder and the files in it writable for this user, "
      "then start the program again";
  EXPECT_EQ(notices.lines(), (std::vector<std::string>{key + start + "presets" + end,
                                                       key + start + "tracks or presets" + end,
                                                       key + start + "tracks, presets or preferences" + end}));

  // Saved again: the folder may be written now, and the notice goes; a thing never told withdraws nothing.
  notices.clear();
  notice.saved_again(Part::Sessions);
  notice.saved_again(Part::Preferences);
  notice.saved_again(Part::Preferences);
  EXPECT_EQ(notices.lines(), std::vector<std::string>{std::string("withdrawn: ") + DataFolderNotice::DATA_FOLDER_NOTICE});
}

TEST(DataFolderNotice, AFolderThisUserMayWriteIsNoCause) {
  QTemporaryDir dir;
  FakeAppNotices notices;
  DataFolderNotice notice(notices, dir.path().toStdString());
  EXPECT_FALSE(notice.tell(Part::Sessions, dir.path().toStdString() + "/datastore.sq3"));
  EXPECT_TRUE(notices.lines().empty());
}

}  // namespace data_folder_notice_test
