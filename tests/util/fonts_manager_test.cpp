#include "util/fonts_manager.h"

#include "util/json.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using velquist::FontsManager;

namespace {

class TempSettings : public velquist::DataDirProvider {
 public:
  explicit TempSettings(fs::path dir) : dir_(std::move(dir)) {}
  fs::path get_default_data_dir() const override { return dir_; }

 private:
  fs::path dir_;
};

std::string md5(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
}
std::string b64(const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); }

std::vector<std::string> cache_files(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FontCache : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = std::make_unique<TempSettings>(fs::path(tmp.path().toStdString()) / "data");
    FontsManager::set_settings(settings.get());
    FontsManager::temp_encoded_font.reset();
  }
  void TearDown() override { FontsManager::set_settings(nullptr); }
  fs::path fonts() const { return settings->get_default_data_dir() / "fonts"; }

  QTemporaryDir tmp;
  std::unique_ptr<TempSettings> settings;
  const std::string font_bytes = std::string("\x00\x01\x00\x00ttf-bytes\xff", 14);
};

TEST_F(FontCache, HashAndEncodingOfAFontFile) {
  const fs::path src = fs::path(tmp.path().toStdString()) / "Custom.ttf";
  velquist::json::write_file_atomic(src, font_bytes);
  auto [hash, encoded] = FontsManager::get_file_hash_and_encoded_font(src);
  EXPECT_EQ(hash, md5(font_bytes));
  EXPECT_EQ(encoded, b64(font_bytes));
  EXPECT_THROW(FontsManager::get_file_hash_and_encoded_font(src.parent_path() / "none.ttf"), std::runtime_error);
}

TEST_F(FontCache, NewFontIsWrittenOnceUnderItsDigestThenServedFromTheCache) {
  const std::string hash = md5(font_bytes);
  auto path = FontsManager::get_local_font_path(hash, b64(font_bytes));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, fonts() / (hash + ".ttf"));
  EXPECT_EQ(cache_files(fonts()), std::vector<std::string>{hash + ".ttf"});
  EXPECT_EQ(velquist::json::read_file(*path), font_bytes);
  EXPECT_FALSE(FontsManager::temp_encoded_font);

  // Cached: nothing is written, whatever the configuration carries as font bytes.
  const auto before = fs::last_write_time(*path);
  auto again = FontsManager::get_local_font_path(hash, b64("other bytes"));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *path);
  EXPECT_EQ(cache_files(fonts()), std::vector<std::string>{hash + ".ttf"});
  EXPECT_EQ(fs::last_write_time(*path), before);
}

TEST_F(FontCache, MismatchedOrMalformedHashUsesTheFileActuallyWritten) {
  const std::string digest = md5(font_bytes);
  const std::string wrong = std::string(32, 'a');
  auto path = FontsManager::get_local_font_path(wrong, b64(font_bytes));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, fonts() / (digest + ".ttf"));
  EXPECT_TRUE(fs::is_regular_file(*path));

  // A hash that tries to name a path outside the cache is never used as a file name.
  const fs::path outside = settings->get_default_data_dir() / "escaped.ttf";
  velquist::json::write_file_atomic(outside, "not a font");
  for (const std::string& bad : std::vector<std::string>{"../escaped", "../../etc/passwd", std::string(32, 'A'), ""}) {
    SCOPED_TRACE(bad);
    auto p = FontsManager::get_local_font_path(bad, b64(font_bytes));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, fonts() / (digest + ".ttf"));
  }
  EXPECT_EQ(velquist::json::read_file(outside), "not a font");
  EXPECT_EQ(cache_files(fonts()), std::vector<std::string>{digest + ".ttf"});
}

TEST_F(FontCache, UndecodableFontGivesNoPathAndWritesNothing) {
  EXPECT_FALSE(FontsManager::get_local_font_path(md5(font_bytes), "***not base64***"));
  EXPECT_FALSE(FontsManager::get_local_font_path(md5(font_bytes), ""));
  EXPECT_EQ(cache_files(fonts()), std::vector<std::string>{});
  // save_temp_encoded_font with nothing waiting does nothing.
  EXPECT_FALSE(FontsManager::save_temp_encoded_font());
  FontsManager::temp_encoded_font = b64(font_bytes);
  EXPECT_EQ(FontsManager::save_temp_encoded_font(), fonts() / (md5(font_bytes) + ".ttf"));
  EXPECT_FALSE(FontsManager::temp_encoded_font);
}

TEST_F(FontCache, FileSystemErrorsReachTheCaller) {
  // The data folder is a plain file, so the cache folder cannot be made.
  const fs::path blocked = fs::path(tmp.path().toStdString()) / "blocked";
  velquist::json::write_file_atomic(blocked, "x");
  TempSettings bad(blocked);
  FontsManager::set_settings(&bad);
  EXPECT_THROW(FontsManager::get_local_font_path(md5(font_bytes), b64(font_bytes)), std::runtime_error);
  FontsManager::set_settings(nullptr);
  EXPECT_THROW(FontsManager::get_local_font_path(md5(font_bytes), b64(font_bytes)), std::runtime_error);
}

}  // namespace
