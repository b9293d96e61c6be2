// The Intel HEX reader: records, checksums, the refused forms and the image as words, on small fixtures.
#include "ihextools/ihextools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ihextools_test {

using namespace velquist::ihextools;

std::string fixture(const std::string& name) { return std::string(VELQUIST_FIXTURES_DIR) + "/firmware/" + name; }

std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const IHexError& e) {
    return e.what();
  }
  return "";
}

TEST(IHexRow, ParsesARecordInEitherCase) {
  auto row = iHexRow::from_str("  :10000000000102030405060708090A0B0C0D0E0F78\r\n");
  EXPECT_EQ(row.bytecount, 16);
  EXPECT_EQ(row.offset, 0);
  EXPECT_EQ(row.record_type, ROWTYPE_DATA);
  EXPECT_EQ(row.bytelist.size(), 16u);
  EXPECT_EQ(row.bytelist[15], 0x0F);
  EXPECT_EQ(row.checksum, 0x78);
  EXPECT_EQ(row.to_str(), ":10000000000102030405060708090A0B0C0D0E0F78\n");
  EXPECT_EQ(iHexRow::from_str(":020000040800f2").to_str(), ":020000040800F2\n");
}

TEST(IHexRow, RefusedRecordsCarryTheirTexts) {
  struct Case {
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {":10000000000102030405060708090A0B0C0D0E0F79",
       "Failed to validate iHexRow:\n-:10000000000102030405060708090A0B0C0D0E0F79\n\n With checksum: 120 | 79"},
      {"", "Invalid row start"},
      {"10000000000102030405060708090A0B0C0D0E0F78", "Invalid row start"},
      {":0000000", "Invalid row length"},             // shorter than count, offset, type and checksum
      {":00000001FFF", "Invalid row length"},         // odd number of digits
      {":0200000408G0F2", "Invalid hexadecimal digits in row"},
      {":030000040800F1", "Row byte count 3 does not match its 2 data bytes"},  // checksum right, count wrong
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { iHexRow::from_str(c.line); }), c.error) << c.line;
}

TEST(IHexFile, AlignedImageGivesWordsAtTheirAddresses) {
  const auto words = load_ihex(fixture("aligned.ihex")).get_u32_list();
  ASSERT_EQ(words.size(), 8u);  // the start address record adds none
  for (std::size_t k = 0; k < words.size(); ++k) EXPECT_EQ(words[k].first, 0x08000000u + 4 * k);
  EXPECT_EQ(words[0].second, 0x00100020u);  // first byte most significant
  EXPECT_EQ(words[1].second, 0x11223344u);
  EXPECT_EQ(words[7].second, 0x1C1D1E1Fu);
}

TEST(IHexFile, CrlfAndLowerCaseReadAsTheSame) {
  EXPECT_EQ(load_ihex(fixture("crlf_lower.ihex")).get_u32_list(), load_ihex(fixture("aligned.ihex")).get_u32_list());
}

TEST(IHexFile, ADamagedRecordFailsTheWholeLoad) {
  EXPECT_EQ(error_of([] { load_ihex(fixture("damaged.ihex")); }),
            "Failed to validate iHexRow:\n-:10001000101112131415161718191A1B1C1D1E1F60\n\n With checksum: 104 | 60");
  EXPECT_EQ(error_of([] { load_ihex(fixture("absent.ihex")); }), "Could not open firmware file " + fixture("absent.ihex"));
}

TEST(IHexFile, WordsFollowAddressesAcrossGaps) {
  const auto words = load_ihex(fixture("gap.ihex")).get_u32_list();
  const std::vector<AddressWord> expected = {
      {0x08000000, 0x00100020}, {0x08000004, 0x11223344}, {0x08000008, 0x55667788}, {0x0800000C, 0x99AABBCC},
      {0x08000100, 0x01020304}, {0x08000104, 0x05060708}, {0x08010000, 0xDEADBEEF}};
  EXPECT_EQ(words, expected);
}

// What a bootloader must never get is refused before anything is sent: an address written twice with other
// data (the flasher would write both), data past the last address (it would wrap to 0), a row longer than
// any record, and a file far larger than any image, the last two before they are read whole.
TEST(IHexFile, ImagesABootloaderMustNeverGetAreRefused) {
  QTemporaryDir dir;
  const std::string oversized = dir.filePath("oversized.ihex").toStdString();
  std::ofstream(oversized) << ":020000040800F2\n";
  std::filesystem::resize_file(oversized, MAX_IHEX_FILE_BYTES + 1);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {fixture("overlap_other_data.ihex"), "Address 0x08000004 is written twice with different data"},
      {fixture("overlap_across_groups.ihex"), "Address 0x08010004 is written twice with different data"},
      {fixture("wrap_past_4gib.ihex"), "Record at 0xFFFFFFF8 runs past the last address 0xFFFFFFFF"},
      {fixture("overlong_row.ihex"), "Row longer than 1024 characters, longer than any record"},
      {oversized, "The firmware file is larger than 32 MiB, larger than any image a logger takes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of([&] { load_ihex(c.path).get_u32_list(); }), c.error);
  }
  // The same data given twice is written once.
  const auto words = load_ihex(fixture("same_data_twice.ihex")).get_u32_list();
  const std::vector<AddressWord> expected = {{0x08000000, 0x00010203}, {0x08000004, 0x04050607},
                                             {0x08000008, 0x08090A0B}, {0x0800000C, 0x0C0D0E0F},
                                             {0x08000010, 0xA0A1A2A3}};
  EXPECT_EQ(words, expected);
}

TEST(IHexText, ShortRunsPadAndMisalignedOrUnsupportedDataIsRefused) {
  // Six bytes: the second word keeps its two low-order bytes 0.
  EXPECT_EQ(parse_ihex(":020000040800F2\n:06000000AABBCCDDEEFFFF\n:00000001FF\n").get_u32_list(),
            (std::vector<AddressWord>{{0x08000000, 0xAABBCCDD}, {0x08000004, 0xEEFF0000}}));
  EXPECT_EQ(error_of([] { parse_ihex(":020000040800F2\n:04000200AABBCCDDEC\n:00000001FF\n").get_u32_list(); }),
            "Image data at 0x08000002 does not start on a 4-byte boundary");
  EXPECT_EQ(error_of([] { parse_ihex(":04000000AABBCCDDEE\n"); }), "Data record before any extended linear address record");
  EXPECT_EQ(error_of([] { parse_ihex(":020000021000EC\n:04000000AABBCCDDEE\n"); }),
            "Extended segment address records are not supported");
  // A segment record without data after it, before a linear one, does no harm.
  EXPECT_EQ(parse_ihex(":020000021000EC\n:020000040800F2\n:04000000AABBCCDDEE\n:00000001FF\n").get_u32_list().size(), 1u);
  EXPECT_EQ(error_of([] { parse_ihex(":020000040800F2\n\n:00000001FF\n"); }), "Invalid row start");  // an empty line
}

// A file must end with its end-of-file record: a download or copy cut short, at a record's end or inside
// one, is refused as ending early, and so is a record after the end. Each file is read both from text and
// from disk, which reads its last line on its own.
TEST(IHexFile, OnlyAFileClosedByItsEndOfFileRecordIsWhole) {
  const std::string head = ":020000040800F2\n:1000000000100020112233445566778899AABBCC92\n";
  const std::string second = ":10001000101112131415161718191A1B1C1D1E1F68\n";
  const std::string eof = ":00000001FF\n";
  const std::string ends_early =
      "The firmware file ends early, without its end-of-file record: it is incomplete. Download or copy it again";
  const std::string cut_record =
      "The firmware file ends early, in the middle of a record: it is incomplete. Download or copy it again";
  struct Case {
    const char* label;
    std::string text;
    std::string error;   // empty: the file reads
    std::size_t words;   // when it reads
  };
  const Case cases[] = {
      {"whole", head + second + eof, "", 8},
      {"cut at a record boundary", head, ends_early, 0},
      {"cut at a record boundary, a line end missing", head + second.substr(0, second.size() - 1), ends_early, 0},
      {"cut inside a record", head + second.substr(0, 20), cut_record, 0},
      {"cut inside the end-of-file record", head + second + ":000000", cut_record, 0},
      {"cut before anything", "", ends_early, 0},
      {"data after the end", head + eof + second,
       "The firmware file has a record after its end-of-file record, on line 4; it is not one whole image", 0},
      {"two ends", head + eof + eof,
       "The firmware file has a record after its end-of-file record, on line 4; it is not one whole image", 0},
      {"blank lines after the end", head + second + eof + "\n  \r\n\t\n", "", 8},
      {"the end without a line end", head + second + eof.substr(0, eof.size() - 1), "", 8},
      {"start address records before the end", head + ":0400000300003800C1\n" + second + ":04000005080001AD41\n" + eof, "", 8},
      {"a start address after the end", head + eof + ":04000005080001AD41\n",
       "The firmware file has a record after its end-of-file record, on line 4; it is not one whole image", 0},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.filePath("image.ihex").toStdString();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    for (const auto& read : std::vector<std::function<iHex()>>{[&] { return parse_ihex(c.text); },
                                                                [&] { return load_ihex(path); }}) {
      std::size_t words = 0;
      EXPECT_EQ(error_of([&] { words = read().get_u32_list().size(); }), c.error);
      EXPECT_EQ(words, c.words);
    }
  }
}

TEST(Chunks, CutsIntoPiecesWithAShorterLast) {
  std::vector<int> items(65);
  auto pieces = chunks(items, 64);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 64u);
  EXPECT_EQ(pieces[1].size(), 1u);
  EXPECT_TRUE(chunks(std::vector<int>{}, 64).empty());
}

}  // namespace ihextools_test
