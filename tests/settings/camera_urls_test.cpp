/*
 * Checks the text form of a camera URL map, and a section and option store with its errors. The
 * first test runs a table: each map is formatted, compared with an expected text where one is
 * given, then parsed back and compared with the map it started from. The last test walks one store
 * through a sequence in which later steps rely on the state left by earlier ones.
 */
#include "settings/camera_urls.h"
#include "settings/enhanced_config_parser.h"

#include <gtest/gtest.h>

namespace velquist {
namespace {

// An apostrophe in one value switches the whole text to double quotes: with pit'crew even the keys
// become "0" and "1".
TEST(CameraUrls, EstablishedFormWhereItSurvivesStrictJsonWhereItWouldNot) {
  struct Case {
    CameraUrls urls;
    const char* text;  // nullptr: only the round trip is checked
  };
  const Case cases[] = {
      {{{"0", ""}, {"1", ""}}, "{'0': '', '1': ''}"},
      {{{"0", "/dev/video0"}, {"1", ""}}, "{'0': '/dev/video0', '1': ''}"},
      {{{"0", "rtsp://cam.local/live?a=1&b=2"}}, "{'0': 'rtsp://cam.local/live?a=1&b=2'}"},
      {{{"0", "rtsp://pit'crew/cam"}, {"1", ""}}, R"({"0": "rtsp://pit'crew/cam", "1": ""})"},
      {{{"0", R"(say "hi")"}, {"1", R"(C:\cams\front)"}}, nullptr},
      {{{"0", "Kamera \xc3\xbc"}}, "{'0': 'Kamera \xc3\xbc'}"},
      {{}, "{}"},
  };
  for (const auto& c : cases) {
    std::string text = format_camera_urls(c.urls);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
    auto back = parse_camera_urls(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, c.urls) << text;
  }
}

TEST(CameraUrls, ReaderRejectsTextsInNeitherForm) {
  EXPECT_FALSE(parse_camera_urls(""));
  EXPECT_FALSE(parse_camera_urls("{'0': 1}"));
  EXPECT_FALSE(parse_camera_urls("['a']"));
  // The apostrophe in the value closes the single-quoted string early.
  EXPECT_FALSE(parse_camera_urls("{'0': 'it's'}"));
}

TEST(EnhancedConfigParser, SectionsOptionsAndErrors) {
  EnhancedConfigParser c;
  EXPECT_THROW(c.get("s", "o"), NoSectionError);
  EXPECT_THROW(c.set("s", "o", "v"), NoSectionError);
  c.adddefaultsection("s");
  c.adddefaultsection("s");  // no effect when present
  EXPECT_THROW(c.add_section("s"), std::invalid_argument);
  EXPECT_THROW(c.get("s", "o"), NoOptionError);
  c.setdefault("s", "b", "2");
  c.setdefault("s", "a", "1");
  c.setdefault("s", "b", "3");  // kept
  // Items come back in insertion order, b before a.
  EXPECT_EQ(c.items("s"), (EnhancedConfigParser::Items{{"b", "2"}, {"a", "1"}}));
  EXPECT_THROW(c.getboolean("s", "b"), ConfigValueError);
  EXPECT_EQ(c.getint("s", "b"), 2);
  c.set("s", "b", "ON");
  EXPECT_TRUE(c.getboolean("s", "b"));
  EXPECT_THROW(c.getint("s", "b"), ConfigValueError);
  EXPECT_TRUE(c.remove_option("s", "b"));
  EXPECT_FALSE(c.has_option("s", "b"));
  EXPECT_EQ(c.sections(), std::vector<std::string>{"s"});
}

}  // namespace
}  // namespace velquist
