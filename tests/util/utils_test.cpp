/*
 * Pins down small text, file, number, window, set and colour helpers with fixed inputs and
 * expected results. The tests share no state, so they can run in any order. The file test works on
 * a real temporary folder, because its helpers look at the disk, while the others need nothing but
 * their arguments.
 */
#include "util/color.h"
#include "util/ordered_set.h"
#include "util/utils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velquist {
namespace {

TEST(SanitizeFilename, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A dot survives if it starts a short final extension: "markdown" with 8 characters keeps it,
  // "textfile1" with 9 does not. Other rejected characters become one underscore each, counted by
  // character and not by byte, so the four-byte flag plus a space gives two. The split literals
  // stop the hex escape from swallowing the "e" or "b" after it.
  const Case cases[] = {
      {"my session.log", "my_session.log"},
      {"Track Day #3", "Track_Day__3"},
      {"Lap-12_best.csv", "Lap-12_best.csv"},
      {"archive.tar.gz", "archive_tar.gz"},
      {"../../etc/passwd", "______etc_passwd"},
      {"..\\..\\boot.ini", "______boot.ini"},
      {"a/b.txt", "a_b.txt"},
      {"dir.v2/file", "dir_v2_file"},
      {".bashrc", "_bashrc"},
      {"a/.hidden.txt", "a__hidden.txt"},
      {"...", "___"},
      {"name.", "name_"},
      {"x.t xt", "x_t_xt"},
      // Dots of a date or a number start no extension: only a few letters and digits, a letter among them.
      {"17.12.2026 - 1", "17_12_2026_-_1"},
      {"17.12.2026 - 1.log", "17_12_2026_-_1.log"},
      {"Run 1.5", "Run_1_5"},
      {"clip.mp4", "clip.mp4"},
      {"backup.7z", "backup.7z"},
      {"session.2026", "session_2026"},
      {"notes.markdown", "notes.markdown"},
      {"notes.textfile1", "notes_textfile1"},
      {"Gr\xc3\xb6\xc3\x9f" "e.csv", "Gr__e.csv"},
      {"\xf0\x9f\x8f\x81 flag", "__flag"},
      {"bad\xff" "byte", "bad_byte"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_filename(c.in), c.out) << c.in;
}

TEST(FileHelpers, ExistingFilesOnly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::filesystem::path folder = dir.path().toStdString();
  std::filesystem::path file = folder / "session one.log";
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // helpers look for it.
  std::ofstream(file) << "x";
  EXPECT_EQ(extract_base_file_name(file.string()), "session one.log");
  EXPECT_EQ(extract_path(file.string()), folder.string());
  EXPECT_EQ(extract_base_file_name((folder / "missing.log").string()), "");
  EXPECT_EQ(extract_path((folder / "missing.log").string()), "");
  EXPECT_EQ(extract_base_file_name(folder.string()), "") << "a folder is no file";
  EXPECT_EQ(extract_path(""), "");
}

TEST(TextAndNumberHelpers, Table) {
  // Line breaks vanish even inside the text, while the inner blank of "a b" stays.
  EXPECT_EQ(strip_whitespace("  my\r\nnet \n"), "mynet");
  EXPECT_EQ(strip_whitespace("\t a b \t"), "a b");
  // Units step by 1024: 1536 / 1024 = 1.5.
  EXPECT_DOUBLE_EQ(convert_size_unit(1536, SizeUnit::KB), 1.5);
  EXPECT_DOUBLE_EQ(convert_size_unit(1048576, SizeUnit::MB), 1.0);
  EXPECT_DOUBLE_EQ(convert_size_unit(536870912, SizeUnit::GB), 0.5);
  EXPECT_DOUBLE_EQ(convert_size_unit(10, SizeUnit::BYTES), 10);

  struct Case {
    std::vector<double> in, out;
  };
  const Case cases[] = {
      {{1, 3, 2, 4, 0, 5}, {1, 3, 4, 5}}, {{}, {}}, {{5, 4, 3}, {5}}, {{1, 1, 2}, {1, 1, 2}}, {{2, 9, 3, 9, 10}, {2, 9, 9, 10}},
  };
  // Each case is copied because the helper edits its argument in place and returns a reference to
  // it. In the first row 2 falls below 3 and 0 below 4, so both go; equal neighbours stay.
  for (auto c : cases) {
    auto& result = remove_decreasing_numbers(c.in);
    EXPECT_EQ(&result, &c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(PlatformPredicates, WindowFigures) {
  EXPECT_FALSE(is_small_screen(1024, 576));
  EXPECT_TRUE(is_small_screen(1023, 576));
  EXPECT_FALSE(is_small_screen(1920, 1080));
  EXPECT_TRUE(is_small_form_factor(2.0));
  EXPECT_FALSE(is_small_form_factor(1.5));
  // A square window counts as vertical, and passing true as the third argument swaps the two
  // answers.
  EXPECT_EQ(get_window_orientation(800, 600), "horizontal");
  EXPECT_EQ(get_window_orientation(600, 600), "vertical");
  EXPECT_EQ(get_window_orientation(600, 800), "vertical");
  EXPECT_EQ(get_window_orientation(800, 600, true), "vertical");
  EXPECT_EQ(get_window_orientation(600, 600, true), "horizontal");
  EXPECT_EQ(is_mobile_platform(), is_android() || is_ios());
}

TEST(OrderedSet, KeepsFirstPositionsAndFailsOnAbsentRemoval) {
  OrderedSet<std::string> s{"RPM", "Speed", "RPM", "Gear", "Speed"};
  EXPECT_EQ(s.items(), (std::vector<std::string>{"RPM", "Speed", "Gear"}));
  s.add("RPM");
  EXPECT_EQ(s.items(), (std::vector<std::string>{"RPM", "Speed", "Gear"}));
  EXPECT_TRUE(s.contains("Gear"));
  s.remove("Speed");
  EXPECT_FALSE(s.contains("Speed"));
  // Removing an absent item throws, while adding a present one changes nothing.
  EXPECT_THROW(s.remove("Speed"), std::out_of_range);
  s.add("Brake");
  s.sort();
  EXPECT_EQ(s.items(), (std::vector<std::string>{"Brake", "Gear", "RPM"}));
}

TEST(Colors, HexAndBrightness) {
  for (const char* hex : {"1A1A1A7F", "#1A1A1A7F", "##1a1a1a7f"}) {
    Rgba c = get_color_from_hex(hex);
    // Hex 1A is 26 and 7F is 127, each divided by 255. Leading hash signs are skipped.
    EXPECT_DOUBLE_EQ(c[0], 26 / 255.0) << hex;
    EXPECT_DOUBLE_EQ(c[3], 127 / 255.0) << hex;
  }
  EXPECT_EQ(get_color_from_hex("FFCC00"), (Rgba{1.0, 0.8, 0.0, 1.0}));
  // The second argument is a percentage: +30 turns 0.5 into 0.5 * 1.3 = 0.65. At -150 the factor
  // is below zero, so the channels are clamped to 0. Alpha comes out as 1.0 whatever went in.
  EXPECT_EQ(adjust_brightness({0.5, 0.5, 0.5, 0.2}, 100), (Rgba{1.0, 1.0, 1.0, 1.0}));
  EXPECT_EQ(adjust_brightness({0.5, 0.5, 0.5, 0.2}, -150), (Rgba{0.0, 0.0, 0.0, 1.0}));
  Rgba hover = adjust_brightness({0.5, 0.2, 0.1, 0.5}, 30);
  EXPECT_DOUBLE_EQ(hover[0], 0.65);
  EXPECT_DOUBLE_EQ(hover[1], 0.26);
  EXPECT_DOUBLE_EQ(hover[2], 0.13);
  EXPECT_DOUBLE_EQ(hover[3], 1.0);
}

}  // namespace
}  // namespace velquist
