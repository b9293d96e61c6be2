// The OBDII tab and its PID catalogue: the PID entry rule, the 29-bit toggle, mode labels, the 20-PID
// limit, import read whole, and a missing catalogue shown in the tab and read again.
#include "views/configuration/channels/obd2_channels_view.h"

#include "config_test_support.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace obd2_channels_view_test {

// Checks the OBDII channels from the bottom up: the free parsing and labelling functions, then the
// catalogue read from disk, then the view over a config owned by the test. An import runs in two
// steps, since the view asks through the UI and waits; RecordingUi keeps the callback, and the
// test answers it with true to overwrite or false to append. Direct changes to the config need
// on_config_updated before the view reflects them.
TEST(Obd2Rules, PidEntryModeLabelsAnd29Bit) {
  struct Case {
    const char* text;
    // Wider than 32 bits signed, because 4294967295 is the largest PID accepted and one more is
    // refused. An empty optional means the text is no valid entry.
    std::optional<long long> pid;
  } cases[] = {{"12", 12}, {"0", 0}, {"4294967295", 4294967295LL}, {"4294967296", std::nullopt},
               {"", std::nullopt}, {"-", std::nullopt}, {"-1", std::nullopt}, {"1.5", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_pid(c.text), c.pid) << c.text;
  // The label is the mode in hexadecimal: 34 is 22h.
  EXPECT_EQ(obd2_mode_label(34), "22h");
  EXPECT_EQ(obd2_mode_label(9), "09h");
  // Not a plain conversion, which would give 06h: mode 6 is labelled as mode 1.
  EXPECT_EQ(obd2_mode_label(6), "01h");
  CANMapping m;
  set_29_bit_mode(m, true);
  // Too large for an 11-bit identifier, which ends at 2047; 2024 below fits in one.
  EXPECT_EQ(m.can_id, 417001744);
  EXPECT_TRUE(is_29_bit_mode(m));
  set_29_bit_mode(m, false);
  EXPECT_EQ(m.can_id, 2024);
}

TEST(Obd2Catalogue, StandardPidsWithShortNames) {
  OBD2Settings catalogue(VELQUIST_SOURCE_DIR);
  const auto& names = catalogue.getChannelNames();
  for (const char* n : {"RPM", "Speed", "EngineTemp", "IAT", "TPS", "MAF", "FuelLevel"}) {
    EXPECT_NE(catalogue.find(n), nullptr) << n;
  }
  for (const auto& n : names) {
    // The names come from the catalogue itself, so find() can be dereferenced below without a null
    // check.
    EXPECT_LE(n.size(), 11u) << n;
    EXPECT_EQ(catalogue.find(n)->mapping.can_id, 2024) << n;
  }
  const PidConfig* rpm = catalogue.find("RPM");
  EXPECT_EQ(rpm->pid, 12);
  EXPECT_EQ(rpm->mapping.length, 2);
  EXPECT_EQ(rpm->mapping.multiplier.get<double>(), 0.25);
}

struct Obd2Tab {
  // Calling keywords() here is sound because ui is declared before view and so already exists when
  // its address is taken.
  explicit Obd2Tab(std::string base = VELQUIST_SOURCE_DIR) : view(keywords(std::move(base))) {
    view.on_config_updated(config);
  }
  ConfigViewKeywords keywords(std::string base) {
    ConfigViewKeywords k;
    k.ui = &ui;
    k.base_dir = std::move(base);
    return k;
  }
  RecordingUi ui;
  LgxConfig config = rich_config();
  OBD2ChannelsView view;
};

// Builds a preset with n entries named P0, P1 and so on, with PIDs counting up from 100.
Json pids(int n) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) list.push_back(Json{{"nm", "P" + std::to_string(i)}, {"pid", 100 + i}});
  return Json{{"en", 1}, {"pids", list}};
}

TEST(Obd2Tab, TwentyFiveListedTwentyWrittenAndTheWarning) {
  Obd2Tab t;
  // Exactly ten channels, whatever the config held, so appending 15 gives 25.
  t.config.obd2Config.pids.resize(10);
  t.view.on_config_updated(t.config);
  EXPECT_TRUE(t.view.limit_warning().isEmpty());
  t.view.import_preset_data(pids(15));
  ASSERT_EQ(t.ui.confirms.size(), 1u);
  t.ui.confirm_answers[0](false);  // APPEND
  EXPECT_EQ(t.config.obd2Config.pids.size(), 25u);
  // All 25 stay in the config, but the exported preset stops at 20.
  EXPECT_EQ(t.view.preset_data()["pids"].size(), 20u);
  EXPECT_FALSE(t.view.limit_warning().isEmpty());
  EXPECT_FALSE(t.view.add_enabled());
  const QVariantList rows = t.view.rows();
  // Rows count from zero: row 19 is the twentieth and still within the limit, row 20 is the first
  // beyond it.
  EXPECT_FALSE(rows[19].toMap()["beyond_limit"].toBool());
  EXPECT_TRUE(rows[20].toMap()["beyond_limit"].toBool());
  EXPECT_TRUE(t.config.obd2Config.stale());
}

TEST(Obd2Tab, OverwriteAndABadPreset) {
  Obd2Tab t;
  const std::size_t before = t.config.obd2Config.pids.size();
  ASSERT_GT(before, 0u);
  // The text PID throws during the import call, before anything is changed, so the list and the
  // stale flag stay as they were.
  EXPECT_ANY_THROW(t.view.import_preset_data(Json{{"pids", Json::array({Json{{"nm", "X"}, {"pid", "twelve"}}})}}));
  EXPECT_EQ(t.config.obd2Config.pids.size(), before);
  EXPECT_FALSE(t.config.obd2Config.stale());
  t.view.import_preset_data(pids(2));
  t.ui.confirm_answers.at(0)(true);  // OVERWRITE
  ASSERT_EQ(t.config.obd2Config.pids.size(), 2u);
  // The second entry of pids(2) is 100 + 1, which shows the old list was replaced.
  EXPECT_EQ(t.config.obd2Config.pids[1].pid, 101);
}

TEST(Obd2Tab, MissingCatalogueIsShownAndReadAgain) {
  QTemporaryDir dir;
  Obd2Tab t(dir.path().toStdString());
  EXPECT_FALSE(t.view.catalogue_error().isEmpty());
  EXPECT_EQ(t.view.catalogue(), nullptr);
  EXPECT_FALSE(t.config.stale());
  QDir().mkpath(dir.path() + "/resource/settings");
  ASSERT_TRUE(QFile::copy(QString(VELQUIST_SOURCE_DIR) + "/resource/settings/obd2_channels.json",
                          dir.path() + "/resource/settings/obd2_channels.json"));
  // Showing the tab again is what retries the read; the same view recovers without being rebuilt.
  t.view.on_shown();
  EXPECT_TRUE(t.view.catalogue_error().isEmpty());
  ASSERT_NE(t.view.catalogue(), nullptr);
}

}  // namespace obd2_channels_view_test
