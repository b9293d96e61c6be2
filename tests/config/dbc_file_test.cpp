// The DBC reader and the conversion of a DBC file into CAN channel mappings, field by field, on a file
// holding what such files hold besides messages and signals.
#include "config/dbc_file.h"

#include "support/comma_locale.h"
#include "support/log_capture.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace velquist;

namespace dbc_file_test {

std::string fixture(const std::string& name) { return std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/can/" + name; }

TEST(DbcReader, MessagesAndSignalsInFileOrderAndNothingElse) {
  const DbcDatabase db = read_dbc_file(fixture("engine.dbc"));
  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(db.messages.size(), 3u) << "a message inside a comment is no message";
  // The reader keeps a frame with id 0; it is the conversion that later gives no channel for it.
  EXPECT_EQ(db.messages[0].arbitration_id, 0u);
  const DbcMessage& engine = db.messages[1];
  EXPECT_EQ(engine.name, "EngineData");
  EXPECT_EQ(engine.arbitration_id, 1520u);
  EXPECT_FALSE(engine.extended);
  ASSERT_EQ(engine.signals_.size(), 3u);
  const DbcSignal& coolant = engine.signals_[1];
  // The reader keeps the full name. Cutting to the logger's 11 characters belongs to the
  // conversion, which needs the whole name to make unique ones.
  EXPECT_EQ(coolant.name, "CoolantTemperature");
  EXPECT_EQ(coolant.start_bit, 4);
  EXPECT_EQ(coolant.size, 12);
  EXPECT_TRUE(coolant.little_endian);
  EXPECT_TRUE(coolant.is_signed);
  EXPECT_DOUBLE_EQ(coolant.factor, 0.1);
  EXPECT_DOUBLE_EQ(coolant.offset, -40);
  EXPECT_DOUBLE_EQ(coolant.minimum, -40);
  EXPECT_DOUBLE_EQ(coolant.maximum, 215);
  EXPECT_EQ(coolant.unit, "degC");
  EXPECT_FALSE(engine.signals_[2].little_endian);

  const DbcMessage& ext = db.messages[2];
  EXPECT_TRUE(ext.extended);
  // In the file the top bit of the id marks an extended frame. 2566834942 less 2147483648 leaves
  // 419351294, the id the conversion test expects on its last channel.
  EXPECT_EQ(ext.arbitration_id, 2566834942u - 0x80000000u) << "the extended flag bit is not part of the id";
  ASSERT_EQ(ext.signals_.size(), 3u);
  EXPECT_TRUE(ext.signals_[0].multiplexer);
  EXPECT_EQ(ext.signals_[2].multiplex_id, 1);
}

TEST(DbcReader, FaultsNameTheLine) {
  // A file that cannot be opened raises the same DbcError as a malformed one, so a caller needs
  // one handler for both.
  EXPECT_THROW(read_dbc_file(fixture("missing.dbc")), DbcError);
  try {
    read_dbc_file(fixture("broken.dbc"));
    FAIL() << "a factor that is no number";
  } catch (const DbcError& e) {
    EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos) << e.what();
  }
  EXPECT_THROW(parse_dbc("BO_ x Name: 8 ECU\n"), DbcError);
  // An empty text is an empty database and no fault; whether anything can be imported is left to
  // the conversion.
  EXPECT_EQ(parse_dbc("").messages.size(), 0u);
  // The text is all blanks, so nothing in it can be a syntax fault and only its size, one byte
  // over the limit, can raise the error.
  EXPECT_THROW(parse_dbc(std::string(MAX_DBC_FILE_BYTES + 1, ' ')), DbcError) << "a file beyond the limit";
  // Numbers beyond their range are faults of their line too, never the number reader's own error.
  for (const char* text : {"VERSION \"\"\nBO_ 99999999999 Name: 8 ECU\n",
                           "VERSION \"\"\nBO_ 3 Name: 3221225472 ECU\n"}) {
    SCOPED_TRACE(text);
    try {
      parse_dbc(text);
      FAIL() << "a number out of range";
    } catch (const DbcError& e) {
      EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
  }
}

// A signal no frame can hold is left out with the line, its name and why; the others of its frame stay.
TEST(DbcReader, SignalsNoFrameCanHoldAreRefusedAndTheOthersKept) {
  struct Case {
    const char* definition;  // after "SG_ Bad : "
    const char* why;
  };
  // Numbers out of range in a signal cost only that signal, unlike those in a frame's own line,
  // which fail the file. The largest frame has 64 * 8 = 512 bits, numbered 0 to 511. A
  // little-endian signal of 16 bits from bit 500 would end at bit 515, so it is refused although
  // its start bit is valid.
  const Case cases[] = {
      {"0|8@1+ (nan,0) [0|1] \"\" X", "its factor is not a finite number"},
      {"0|8@1+ (1,inf) [0|1] \"\" X", "its offset is not a finite number"},
      {"0|8@1+ (1,0) [-inf|1] \"\" X", "its minimum is not a finite number"},
      {"0|8@1+ (1,0) [0|NaN] \"\" X", "its maximum is not a finite number"},
      {"0|0@1+ (1,0) [0|1] \"\" X", "its size is not 1 to 64 bits"},
      {"0|65@1+ (1,0) [0|1] \"\" X", "its size is not 1 to 64 bits"},
      {"0|99999999999@1+ (1,0) [0|1] \"\" X", "its size is not 1 to 64 bits"},
      {"2147483647|8@1+ (1,0) [0|1] \"\" X", "its start bit lies beyond the largest frame (64 bytes)"},
      {"99999999999|8@1+ (1,0) [0|1] \"\" X", "its start bit lies beyond the largest frame (64 bytes)"},
      {"500|16@1+ (1,0) [0|1] \"\" X", "it runs beyond the largest frame (64 bytes)"},
      // Big-endian from bit 3 of byte 63: four bits there, the other twelve would need two more bytes.
      {"507|16@0+ (1,0) [0|1] \"\" X", "it runs beyond the largest frame (64 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    // Made anew for each case, so a line logged for an earlier case cannot satisfy this one's
    // check.
    test::LogCapture log;
    const DbcDatabase db = parse_dbc(std::string("BO_ 100 Frame: 8 ECU\n SG_ Good : 0|8@1+ (1,0) [0|1] \"\" X\n") +
                                     " SG_ Bad : " + c.definition + "\n SG_ After : 8|8@1+ (0.5,0) [0|1] \"\" X\n");
    ASSERT_EQ(db.messages.size(), 1u);
    ASSERT_EQ(db.messages[0].signals_.size(), 2u);
    EXPECT_EQ(db.messages[0].signals_[1].name, "After");
    // The whole list is compared, so a second refusal or a repeated one fails as well.
    EXPECT_EQ(db.refused, std::vector<std::string>{std::string("line 3: signal Bad of Frame: ") + c.why});
    EXPECT_TRUE(log.contains_text("DBC: left out line 3: signal Bad"));
  }
  // The ends of the largest frame still hold a signal, in either byte order.
  const DbcDatabase edge = parse_dbc("BO_ 100 Frame: 64 ECU\n SG_ Last : 448|64@1+ (1,0) [0|1] \"\" X\n"
                                     " SG_ Motorola : 504|1@0+ (1,0) [0|1] \"\" X\n");
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(edge.refused.empty()) << edge.refused.front();
  EXPECT_EQ(edge.messages.at(0).signals_.size(), 2u);
}

// Beyond a few thousand signals no CAN database of a vehicle goes; a file of more is refused as it is read.
TEST(DbcReader, AFileOfMoreSignalsThanAnyDatabaseIsRefused) {
  std::string text = "BO_ 100 Frame: 8 ECU\n";
  // Builds exactly MAX_DBC_SIGNALS signals, which must still read; the one line added afterwards
  // is what tips the file over. The 20000 in the expected error pins the constant's value.
  for (std::size_t i = 0; i < MAX_DBC_SIGNALS; ++i) text += " SG_ S" + std::to_string(i) + " : 0|8@1+ (1,0) [0|1] \"\" X\n";
  EXPECT_EQ(parse_dbc(text).messages.at(0).signals_.size(), MAX_DBC_SIGNALS);
  text += " SG_ OneMore : 0|8@1+ (1,0) [0|1] \"\" X\n";
  try {
    parse_dbc(text);
    FAIL() << "read";
  } catch (const DbcError& e) {
    EXPECT_STREQ(e.what(), "the file holds more than 20000 signals, far more than a CAN database of a whole vehicle");
  }
}

// The file's numbers read the same whatever the user's locale: "0.25" is a quarter also under de_DE.
TEST(DbcReader, NumbersReadUnderADecimalCommaLocale) {
  test::ScopedCommaLocale comma;
  // Without a comma locale in force the checks below would pass whatever the reader did, so the
  // test is skipped with the reason instead of counted as passed.
  if (!comma.active()) GTEST_SKIP() << comma.why_not();
  const DbcDatabase db = read_dbc_file(fixture("engine.dbc"));
  EXPECT_DOUBLE_EQ(db.messages.at(1).signals_.at(0).factor, 0.25);
  EXPECT_DOUBLE_EQ(db.messages.at(1).signals_.at(1).factor, 0.1);
  // The largest 16-bit value times the factor: 65535 * 0.25 = 16383.75. A reader that stopped at
  // the point would give 16383.
  EXPECT_DOUBLE_EQ(db.messages.at(1).signals_.at(0).maximum, 16383.75);
  const Json chans = CANMappingConverter::convert_dbc(fixture("engine.dbc"))["chans"];
  // Covers the way out as well: the number must be written with a point while the comma locale is
  // still active.
  EXPECT_EQ(json::to_wire(chans[0]["mult"]), "0.25");
}

TEST(DbcReader, ProgressRisesToTheWholeFile) {
  std::vector<double> seen;
  read_dbc_file(fixture("engine.dbc"), [&](double f) { seen.push_back(f); });
  // Must stop the test when nothing was reported, as front() and back() on an empty vector are
  // undefined.
  ASSERT_FALSE(seen.empty());
  // Equal neighbours pass, so progress may repeat a value but must not fall back. The ends are
  // compared exactly: the first report is 0 and the last is 1.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 1);
}

TEST(DbcReader, ExtendedIdsKeep29BitsAndThePseudoMessageOfFreeSignalsIsNoFrame) {
  test::LogCapture log(spdlog::level::info);
  const DbcDatabase db = read_dbc_file(fixture("independent_signals.dbc"));
  ASSERT_EQ(db.messages.size(), 2u);
  EXPECT_EQ(db.messages[0].name, "Wheels");
  // 0xE0000122 has bits 31, 30 and 29 set. Bit 31 becomes the extended flag and the other two are
  // dropped, leaving 0x122; clearing only the flag would leave 0x60000122.
  EXPECT_EQ(db.messages[1].arbitration_id, 0x122u) << "bits 29 and 30 of 0xE0000122 are no part of a 29-bit id";
  EXPECT_TRUE(db.messages[1].extended);
  // The pseudo message is left out of the list but not silently: its name is logged, and only
  // once.
  EXPECT_EQ(log.count_containing("VECTOR__INDEPENDENT_SIG_MSG"), 1u);

  const Json chans = CANMappingConverter::convert_dbc(fixture("independent_signals.dbc"))["chans"];
  ASSERT_EQ(chans.size(), 2u) << chans.dump();
  EXPECT_EQ(chans[0]["nm"], "WheelFL");
  EXPECT_EQ(chans[1]["nm"], "Lambda");
  EXPECT_EQ(chans[1]["id"], 0x122);
}

TEST(DbcConversion, ChannelFieldsPerSignal) {
  const Json chans = CANMappingConverter::convert_dbc(fixture("engine.dbc"))["chans"];
  // Of the three frames, id 0 gives nothing and the other two give three channels each.
  ASSERT_EQ(chans.size(), 6u) << "the frame with id 0 gives none; multiplexed signals import as plain ones";
  struct Case {
    std::size_t index;
    const char* nm;
    // bm chooses the unit of offset and len. When true they are bits, as the signal's start 4 and
    // size 12 show for CoolantTemp; when false they are whole bytes, so the 16-bit EngineSpeed has
    // len 2. ThrottlePos stays in bits although it is 8 bits long.
    bool bm;
    int offset;
    int len;
    bool big_endian;
    int type;
    // mult and add are the signal's factor and offset. For CoolantTemp a raw 1000 gives 1000 * 0.1
    // - 40 = 60.
    double mult;
    double add;
  } cases[] = {
      {0, "EngineSpeed", false, 1, 2, false, 0, 0.25, 0},
      {1, "CoolantTemp", true, 4, 12, false, 1, 0.1, -40},  // 17 characters cut to 11
      {2, "ThrottlePos", true, 39, 8, true, 0, 0.392157, 0},  // big-endian start bit as the file numbers it
      {3, "Mode", false, 0, 1, false, 0, 1, 0},
      {4, "OilPress", false, 1, 2, false, 0, 0.01, 0},
  };
  for (const auto& c : cases) {
    const Json& ch = chans[c.index];
    SCOPED_TRACE(c.nm);
    EXPECT_EQ(ch["nm"], c.nm);
    EXPECT_EQ(ch["bm"], c.bm);
    EXPECT_EQ(ch["offset"], c.offset);
    EXPECT_EQ(ch["len"], c.len);
    EXPECT_EQ(ch["bigEndian"], c.big_endian);
    EXPECT_EQ(ch["type"], c.type);
    EXPECT_DOUBLE_EQ(ch["mult"].get<double>(), c.mult);
    EXPECT_DOUBLE_EQ(ch["add"].get<double>(), c.add);
  }
  const Json& first = chans[0];
  EXPECT_EQ(first["id"], 1520);
  EXPECT_EQ(first["ut"], "");
  EXPECT_EQ(first["min"].get<double>(), 0);
  EXPECT_EQ(first["max"].get<double>(), 16383.75);
  // From here on the values are the conversion's own defaults, as a DBC signal has no such
  // settings. A div of 1.0 leaves the scaling to mult and add alone.
  EXPECT_EQ(first["bus"], 0);
  EXPECT_EQ(first["div"].get<double>(), 1.0);
  EXPECT_EQ(first["filtId"], 0);
  EXPECT_EQ(first["idMask"], 0);
  EXPECT_EQ(first["prec"], 0);
  EXPECT_EQ(first["sr"], 10);
  EXPECT_EQ(first["subId"], -1);
  EXPECT_EQ(chans[5]["id"], 419351294);
}

// Names cut to the logger's 11 characters stay apart: the second of one cut name, and one the list already
// holds (in any letter case), gets the first free suffix within the limit.
TEST(DbcConversion, CutNamesStayUniqueAgainstEachOtherAndTheKeptMappings) {
  // CR_Ods_Chksum_H and CR_Ods_Chksum_L differ only in their last character, so both cut to
  // CR_Ods_Chks. The second Speed is in another frame, which shows that names must be unique
  // across the whole database, not per frame.
  const DbcDatabase db = parse_dbc(
      "BO_ 100 Frame: 8 ECU\n"
      " SG_ CR_Ods_Chksum_H : 0|8@1+ (1,0) [0|1] \"\" X\n"
      " SG_ CR_Ods_Chksum_L : 8|8@1+ (1,0) [0|1] \"\" X\n"
      " SG_ Speed : 16|8@1+ (1,0) [0|1] \"\" X\n"
      "BO_ 200 Other: 8 ECU\n"
      " SG_ Speed : 0|8@1+ (1,0) [0|1] \"\" X\n");
  const auto names = [](const Json& preset) {
    std::vector<std::string> out;
    for (const Json& c : preset["chans"]) out.push_back(c["nm"].get<std::string>());
    return out;
  };
  EXPECT_EQ(names(CANMappingConverter::convert(db)),
            (std::vector<std::string>{"CR_Ods_Chks", "CR_Ods_Ch_2", "Speed", "Speed_2"}));
  const std::vector<DbcSignalRef> all = CANMappingConverter::importable(db);
  // all is in file order, so this picks CR_Ods_Chksum_L and the second Speed. The first finds its
  // cut name taken in lower case and moves to _2. The second finds Speed taken by SPEED and
  // Speed_2 taken as well, and gets Speed_3. Signals that were not chosen take up no name.
  EXPECT_EQ(names(CANMappingConverter::convert(db, {all[1], all[3]}, {"cr_ods_chks", "SPEED", "Speed_2"})),
            (std::vector<std::string>{"CR_Ods_Ch_2", "Speed_3"}));
  std::vector<std::string> taken = {"CR_Ods_Chks"};
  // With the plain name and the suffixes 2 to 9 taken, the next is _10. It is one character
  // longer, so the stem gives one up: CR_Ods_C and _10 are again 11 characters.
  for (int n = 2; n <= 9; ++n) taken.push_back("CR_Ods_Ch_" + std::to_string(n));
  EXPECT_EQ(names(CANMappingConverter::convert(db, {all[0]}, taken)), std::vector<std::string>{"CR_Ods_C_10"});
}

TEST(DbcConversion, NothingImportableOrUnreadableFails) {
  try {
    CANMappingConverter::convert_dbc(fixture("only_id_zero.dbc"));
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Error importing DBC; no importable channels found");
  }
  EXPECT_ANY_THROW(CANMappingConverter::convert_dbc(fixture("broken.dbc")));
  // An empty choice is an error and does not mean all signals; taking them all is what the call
  // without a choice does.
  EXPECT_THROW(CANMappingConverter::convert(read_dbc_file(fixture("engine.dbc")), {}), DbcError) << "none chosen";
}

}  // namespace dbc_file_test
