/*
 * Exercises zip extraction and entry path checking against real archives and folders on disk. The
 * extraction tests build a zip with make_zip inside a temporary folder, run extract_zipfile on it,
 * then compare what files_under finds in the destination with the expected list. Refusals must
 * arrive as std::runtime_error and leave no files behind. The path tests call safe_entry_path
 * directly and touch no disk.
 */
#include "util/fileutil.h"

#include "util/json.h"

#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using velquist::extract_zipfile;
using velquist::safe_entry_path;

namespace {

struct ZipEntry {
  std::string name;
  std::string data;
  bool symlink = false;
};

// The ASSERT macros return from this helper only, so after a failed open the calling test is
// marked failed but still runs on.
void make_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  QuaZip zip(QString::fromStdString(path.string()));
  ASSERT_TRUE(zip.open(QuaZip::mdCreate));
  for (const auto& e : entries) {
    QuaZipFile f(&zip);
    QuaZipNewInfo info(QString::fromStdString(e.name));
    // The upper 16 bits of a zip entry's external attributes hold the Unix mode, so the link type
    // is shifted there; the entry's data is then the link target.
    if (e.symlink) info.externalAttr = static_cast<quint32>(S_IFLNK | 0777) << 16;
    ASSERT_TRUE(f.open(QIODevice::WriteOnly, info));
    f.write(e.data.data(), static_cast<qint64>(e.data.size()));
    f.close();
  }
  zip.close();
}

// A missing folder gives an empty list, so a refusal passes whether or not the destination was
// created. Paths are relative with forward slashes, and sorted because directory iteration has no
// fixed order.
std::vector<std::string> files_under(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class ExtractZip : public ::testing::Test {
 protected:
  // Each test gets its own fixture, hence a fresh folder that is removed with its contents
  // afterwards.
  QTemporaryDir tmp;
  fs::path root() const { return tmp.path().toStdString(); }
};

TEST_F(ExtractZip, UnpacksEveryEntryIntoNestedFolders) {
  const fs::path zip = root() / "tracks.zip";
  make_zip(zip, {{"tracks/", ""}, {"tracks/a.json", R"({"id":1})"}, {"tracks/sub/b.json", "b"}, {"readme.txt", "hi"}});
  const fs::path dest = root() / "out" / "deeper";
  extract_zipfile(zip, dest);
  EXPECT_EQ(files_under(dest), (std::vector<std::string>{"readme.txt", "tracks/a.json", "tracks/sub/b.json"}));
  EXPECT_EQ(velquist::json::read_file(dest / "tracks" / "a.json"), R"({"id":1})");
}

TEST_F(ExtractZip, RefusesArchivesWithEntriesLeavingTheFolderOrLinks) {
  struct Case {
    const char* what;
    ZipEntry bad;
  };
  const std::vector<Case> cases = {
      {"parent step", {"../evil.txt", "x"}},
      {"parent step after a folder", {"ok/../../evil.txt", "x"}},
      {"absolute path", {(root() / "evil.txt").string(), "x"}},
      {"drive letter", {"C:/evil.txt", "x"}},
      {"backslash parent step", {"..\\evil.txt", "x"}},
      {"symbolic link", {"link", "/etc/passwd", true}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path zip = root() / ("bad" + std::to_string(n) + ".zip");
    // The increment belongs on this second use, so that the archive and its destination share a
    // number.
    const fs::path dest = root() / ("dest" + std::to_string(n++));
    // The bad entry sits between two good ones: finding no good.txt afterwards shows that entries
    // are checked before the first is written.
    make_zip(zip, {{"good.txt", "fine"}, c.bad, {"later.txt", "fine"}});
    try {
      extract_zipfile(zip, dest);
      ADD_FAILURE() << "archive was not refused";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("unsafe entries"), std::string::npos) << e.what();
    }
    // Nothing is written, inside or outside the destination.
    EXPECT_EQ(files_under(dest), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(root() / "evil.txt"));
  }
}

TEST_F(ExtractZip, RefusesArchivesThatUnpackToMoreThanTheBoundBeforeWritingAnything) {
  const std::string zeros(600 << 10, '\0');  // compresses to almost nothing
  const fs::path big = root() / "big.zip";
  // Each entry alone fits the bound of 1048576 bytes, but together they make 2 * 614400 = 1228800,
  // so the sum has to be what counts.
  make_zip(big, {{"a.bin", zeros}, {"b.bin", zeros}});
  try {
    extract_zipfile(big, root() / "big", 1 << 20);
    ADD_FAILURE() << "archive was not refused";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("unpacks to more than 1048576 bytes"), std::string::npos) << e.what();
  }
  EXPECT_EQ(files_under(root() / "big"), std::vector<std::string>{});

  const fs::path fits = root() / "fits.zip";
  // Here the sum is 614400 + 307200 = 921600, under the same bound.
  make_zip(fits, {{"a.bin", zeros}, {"b.bin", std::string(300 << 10, '\0')}});
  extract_zipfile(fits, root() / "fits", 1 << 20);
  EXPECT_EQ(files_under(root() / "fits"), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(ExtractZip, MissingOrDamagedArchiveFails) {
  EXPECT_THROW(extract_zipfile(root() / "missing.zip", root() / "d1"), std::runtime_error);
  velquist::json::write_file_atomic(root() / "fake.zip", "this is not a zip archive");
  EXPECT_THROW(extract_zipfile(root() / "fake.zip", root() / "d2"), std::runtime_error);
}

TEST(SafeEntryPath, CleansInsideAndRejectsOutside) {
  const fs::path dest = "/data/presets";
  EXPECT_EQ(safe_entry_path(dest, "a/./b/../c.txt"), fs::path("/data/presets/a/c.txt"));
  EXPECT_EQ(safe_entry_path(dest, "a//b.txt"), fs::path("/data/presets/a/b.txt"));
  EXPECT_EQ(safe_entry_path(dest, "a\\b.txt"), fs::path("/data/presets/a/b.txt"));
  // Refused although it would resolve back to /data/presets/x; an empty path is the sign of
  // refusal.
  EXPECT_EQ(safe_entry_path(dest, "../presets/x"), fs::path());
  EXPECT_EQ(safe_entry_path(dest, "/etc/passwd"), fs::path());
  EXPECT_EQ(safe_entry_path(dest, "d:x"), fs::path());
  EXPECT_EQ(safe_entry_path(dest, ""), fs::path());
}

}  // namespace
