// The OBDII tab and its PID catalogue: the PID entry rule, the 29-bit toggle, mode labels, the 20-PID
// limit, import read whole, and a missing catalogue shown in the tab and read again.
#include "config/units_conversion.h"
#include "views/configuration/channels/obd2_channels_view.h"

#include "views/configuration/config_test_support.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace obd2_channels_view_test {

TEST(Obd2Rules, PidEntryModeLabelsAnd29Bit) {
  // A mode takes the PIDs its service has room for: one byte for 01h, 02h and 09h, two for 22h, any
  // other up to 4294967295 (23h: a memory address).
  struct Case {
    const char* text;
    int mode;
    // An empty optional means the text is refused, which keeps it apart from PID 0, a valid entry.
    // The type is wider than 32 bits because a signed 32-bit number could not hold 4294967295.
    std::optional<long long> pid;
  } cases[] = {{"12", 1, 12},           {"0", 1, 0},
               {"255", 1, 255},         {"256", 1, std::nullopt},
               {"255", 2, 255},         {"256", 9, std::nullopt},
               {"65535", 34, 65535},    {"65536", 34, std::nullopt},
               {"4294967295", 35, 4294967295LL}, {"4294967296", 35, std::nullopt},
               {"4294967295", 6, 4294967295LL},  {"", 1, std::nullopt},
               {"-", 1, std::nullopt},  {"-1", 1, std::nullopt},
               {"1.5", 34, std::nullopt}, {"1.000", 34, std::nullopt}};
  // Modes are plain decimal numbers here, so 34 is 22h and 35 is 23h. The table tests both sides
  // of each limit, such as 65535 and 65536, and refuses "1.000" even though its value is whole.
  for (const auto& c : cases) EXPECT_EQ(parse_pid(c.text, c.mode), c.pid) << c.text << " in mode " << c.mode;
  EXPECT_EQ(obd2_mode_label(34), "22h");
  EXPECT_EQ(obd2_mode_label(9), "09h");
  // Mode 6 is not among the modes offered, so its label falls back to 01h. The PID limit does not
  // follow that label: the table above accepts 4294967295 for mode 6.
  EXPECT_EQ(obd2_mode_label(6), "01h");
  CANMapping m;
  // The toggle writes a fixed id in each direction and does not remember the previous one.
  // 417001744 is 18DAF110h, which needs 29 bits; 2024 is 7E8h, which fits in 11.
  set_29_bit_mode(m, true);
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
    EXPECT_LE(n.size(), 11u) << n;
    // The result is used without a null check because the name came from the catalogue's own list.
    EXPECT_EQ(catalogue.find(n)->mapping.can_id, 2024) << n;
  }
  const PidConfig* rpm = catalogue.find("RPM");
  EXPECT_EQ(rpm->pid, 12);
  EXPECT_EQ(rpm->mapping.length, 2);
  EXPECT_EQ(rpm->mapping.multiplier.get<double>(), 0.25);
}

// The constructor body fills the view, so a test starts with the rows in place. ui and config must
// stay declared above view, which is given the address of one and writes into the other.
struct Obd2Tab {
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

// Builds a preset of n channels with recognisable values: P0 has PID 100, P1 has 101 and so on, so
// a test can tell which entry landed where.
Json pids(int n) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) list.push_back(Json{{"nm", "P" + std::to_string(i)}, {"pid", 100 + i}});
  return Json{{"en", 1}, {"pids", list}};
}

TEST(Obd2Tab, TwentyFiveListedTwentyWrittenAndTheWarning) {
  Obd2Tab t;
  // Shortening the list behind the view's back needs the refill that follows, so that the tab
  // starts from 10 channels. Appending 15 then gives 25, five past the limit.
  t.config.obd2Config.pids.resize(10);
  t.view.on_config_updated(t.config);
  EXPECT_TRUE(t.view.limit_warning().isEmpty());
  t.view.import_preset_data(pids(15));
  ASSERT_EQ(t.ui.confirms.size(), 1u);
  // The import waits for the answer to its question, and false means append. All 25 stay in the
  // configuration, while the data written out stops at 20.
  t.ui.confirm_answers[0](false);  // APPEND
  EXPECT_EQ(t.config.obd2Config.pids.size(), 25u);
  EXPECT_EQ(t.view.preset_data()["pids"].size(), 20u);
  EXPECT_FALSE(t.view.limit_warning().isEmpty());
  EXPECT_FALSE(t.view.add_enabled());
  const QVariantList rows = t.view.rows();
  // Rows count from 0, so index 19 is the twentieth channel and still within the limit, and index
  // 20 is the first beyond it.
  EXPECT_FALSE(rows[19].toMap()["beyond_limit"].toBool());
  EXPECT_TRUE(rows[20].toMap()["beyond_limit"].toBool());
  EXPECT_TRUE(t.config.obd2Config.stale());
}

TEST(Obd2Tab, OverwriteAndABadPreset) {
  Obd2Tab t;
  const std::size_t before = t.config.obd2Config.pids.size();
  ASSERT_GT(before, 0u);
  // A PID that is not a number must throw before anything is changed, so the list keeps its length
  // and is not marked stale.
  EXPECT_ANY_THROW(t.view.import_preset_data(Json{{"pids", Json::array({Json{{"nm", "X"}, {"pid", "twelve"}}})}}));
  EXPECT_EQ(t.config.obd2Config.pids.size(), before);
  EXPECT_FALSE(t.config.obd2Config.stale());
  t.view.import_preset_data(pids(2));
  // Index 0 is this import's question only because the refused import above asked none.
  t.ui.confirm_answers.at(0)(true);  // OVERWRITE
  ASSERT_EQ(t.config.obd2Config.pids.size(), 2u);
  EXPECT_EQ(t.config.obd2Config.pids[1].pid, 101);
}

TEST(Obd2Tab, MissingCatalogueIsShownAndReadAgain) {
  QTemporaryDir dir;
  Obd2Tab t(dir.path().toStdString());
  // The constructor has already filled the tab from an empty folder. A missing catalogue must show
  // as an error and a null pointer, without touching the configuration.
  EXPECT_FALSE(t.view.catalogue_error().isEmpty());
  EXPECT_EQ(t.view.catalogue(), nullptr);
  EXPECT_FALSE(t.config.stale());
  EXPECT_EQ(UnitsConversionFilters("").error(), "") << "the installed units catalogue is not the missing one";
  // QFile::copy does not create folders, so the path has to exist first.
  QDir().mkpath(dir.path() + "/resource/settings");
  ASSERT_TRUE(QFile::copy(QString(VELQUIST_SOURCE_DIR) + "/resource/settings/obd2_channels.json",
                          dir.path() + "/resource/settings/obd2_channels.json"));
  // Showing the tab again is what triggers the new read. The view is not rebuilt.
  t.view.on_shown();
  EXPECT_TRUE(t.view.catalogue_error().isEmpty());
  ASSERT_NE(t.view.catalogue(), nullptr);
}

TEST(Obd2PidTab, PidModePassiveAnd29Bit) {
  PidConfig record;
  record.mode = 6;
  record.pid = 7;
  PIDConfigTab tab;
  // The tab keeps the pointer and writes accepted input straight into the record, so the record is
  // declared first and outlives it.
  tab.fill(&record);
  EXPECT_EQ(tab.mode_label(), "01h") << "a mode not offered";
  EXPECT_EQ(record.mode, 6) << "until the user picks one";
  EXPECT_EQ(tab.pid_text(), "7");
  EXPECT_EQ(tab.pid_error(), "");
  // The field keeps what is typed; a PID the mode does not take is stored nowhere and says the range.
  tab.set_pid_text("");
  EXPECT_EQ(tab.pid_text(), "") << "the field can be cleared";
  EXPECT_EQ(record.pid, 7);
  tab.set_pid_text("4294967296");
  EXPECT_EQ(tab.pid_text(), "4294967296");
  EXPECT_EQ(record.pid, 7);
  // The message and range follow the stored mode 6, not the 01h on display.
  EXPECT_EQ(tab.pid_error(), "Mode 06h takes a PID from 0 to 4294967295") << "mode 6 is no one-byte service";
  tab.set_pid_text("12");
  EXPECT_EQ(record.pid, 12);
  EXPECT_EQ(tab.pid_error(), "");
  // The label already reads 01h, but picking it must still store mode 1. That is why 300 is
  // refused next, when mode 6 would have taken it.
  tab.set_mode_label("01h");
  tab.set_pid_text("300");
  EXPECT_EQ(record.pid, 12);
  EXPECT_EQ(tab.pid_error(), "Mode 01h takes a PID from 0 to 255");
  // A mode whose PIDs are two bytes takes the PID shown.
  tab.set_mode_label("22h");
  EXPECT_EQ(record.mode, 34);
  EXPECT_EQ(record.pid, 300);
  EXPECT_EQ(tab.pid_error(), "");
  tab.set_pid_text("4660");
  // 4660 fits two bytes but not one, so the change to 09h reports an error and the record keeps
  // the PID it had.
  tab.set_mode_label("09h");
  EXPECT_EQ(tab.pid_error(), "Mode 09h takes a PID from 0 to 255");
  EXPECT_EQ(record.pid, 4660) << "nothing stored while the mode does not take the PID shown";
  // 2 is valid in both modes, so the error is gone before the remaining settings are tested.
  tab.set_pid_text("2");
  tab.set_mode_label("22h");
  tab.set_passive(true);
  EXPECT_TRUE(record.passive);
  tab.set_29_bit(true);
  EXPECT_EQ(record.mapping.can_id, 417001744);
  EXPECT_TRUE(tab.bit29());
  tab.set_29_bit(false);
  EXPECT_EQ(record.mapping.can_id, 2024);
}

// The dialog is built from the members declared above it and edits record through a pointer, so it
// must stay last. The starting record is taken by value, so passing a catalogue entry leaves that
// entry unchanged.
struct Obd2Dialog {
  Obd2Dialog(bool is_new, PidConfig start) : record(std::move(start)), dialog(&catalogue, units, is_new, &ui) {
    dialog.init_config(&record, 50);
  }
  // What the name picker does before the dialog hears of the name.
  void pick(const char* name) {
    // When the dialog hears of the pick, the record already has the new name with the old formula.
    // The record alone no longer tells which entry it came from.
    record.name = name;
    dialog.on_channel_selected(name);
  }
  OBD2Settings catalogue{VELQUIST_SOURCE_DIR};
  UnitsConversionFilters units{""};
  RecordingUi ui;
  PidConfig record;
  OBD2ChannelConfigView dialog;
};

TEST(Obd2MappingDialog, PickingACatalogueName) {
  // A new channel takes the entry at once.
  Obd2Dialog fresh(true, PidConfig{});
  EXPECT_TRUE(fresh.dialog.channel_filter_list().contains("EngineTemp"));
  Spy rebuilt(&fresh.dialog, &OBD2ChannelConfigView::tabs_invalidated);
  fresh.pick("EngineTemp");
  // A reference into the catalogue owned by fresh. The cases below copy from it, so fresh must
  // live until the end of the test.
  const PidConfig& temp = *fresh.catalogue.find("EngineTemp");
  EXPECT_TRUE(fresh.ui.confirms.empty());
  EXPECT_TRUE(fresh.record.equals(&temp));
  EXPECT_EQ(rebuilt.count(), 1);
  EXPECT_EQ(fresh.ui.helps, QStringList{"obdii_preset_help@obd2_mapping"});
  fresh.record.mapping.adder = 0.0;
  EXPECT_EQ(fresh.catalogue.find("EngineTemp")->mapping.adder, -40.0) << "the catalogue keeps its formula";

  // An existing channel still equal to its entry takes another entry without asking.
  Obd2Dialog plain(false, temp);
  plain.pick("EngineLoad");
  EXPECT_TRUE(plain.ui.confirms.empty());
  EXPECT_EQ(plain.record.pid, 4);

  // One whose formula was changed asks; CANCEL keeps the formula with the new name, OK applies.
  PidConfig changed = temp;
  changed.mapping.multiplier = 2.0;
  // Each pass builds its own dialog, so the first answer cannot affect the second. Cancelling
  // keeps multiplier 2.0 and PID 5 of EngineTemp; accepting takes 100.0 and PID 4 of EngineLoad.
  for (bool ok : {false, true}) {
    Obd2Dialog custom(false, changed);
    custom.pick("EngineLoad");
    ASSERT_EQ(custom.ui.confirms.size(), 1u);
    EXPECT_EQ(custom.ui.confirms[0].message,
              "Apply pre-set values for EngineLoad?\n\nAny customizations made to this channel will be over-written.");
    custom.ui.confirm_answers[0](ok);
    EXPECT_EQ(custom.record.name, "EngineLoad");
    EXPECT_EQ(custom.record.mapping.multiplier, ok ? Json(100.0) : Json(2.0));
    EXPECT_EQ(custom.record.pid, ok ? 4 : 5);
  }

  // A name the catalogue does not hold changes nothing more.
  Obd2Dialog other(false, temp);
  other.pick("Lap Time");
  EXPECT_EQ(other.record.pid, 5);
  EXPECT_TRUE(other.ui.confirms.empty());
}

TEST(Obd2Tab, AddFromTheCatalogueAndCancelAnEdit) {
  Obd2Tab t;
  const std::size_t count = t.config.obd2Config.pids.size();
  auto* add = qobject_cast<OBD2ChannelConfigView*>(t.view.open_add_dialog());
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->channel_tab()->channel_filter_list().contains("EngineTemp"));
  // Same order as the name picker: the name goes into the record first, then the dialog is told.
  add->record()->name = "EngineTemp";
  add->on_channel_selected("EngineTemp");
  EXPECT_TRUE(t.ui.confirms.empty()) << "a new channel takes the entry without asking";
  t.view.finish_dialog(true);
  ASSERT_EQ(t.config.obd2Config.pids.size(), count + 1);
  EXPECT_EQ(t.config.obd2Config.pids.back().pid, 5);
  EXPECT_EQ(t.config.obd2Config.pids.back().mapping.adder, -40.0);
  EXPECT_TRUE(t.config.obd2Config.stale());

  // Clears the mark left by the add, so the later checks show what the edit alone did.
  t.config.obd2Config.set_stale(false);
  auto* edit = qobject_cast<OBD2ChannelConfigView*>(t.view.open_edit_dialog(0));
  ASSERT_NE(edit, nullptr);
  // A copy, not a reference, or the comparison after cancelling would compare the record with
  // itself.
  const PidConfig before = t.config.obd2Config.pids[0];
  edit->pid_tab()->set_pid_text("77");
  edit->pid_tab()->set_29_bit(true);
  t.view.finish_dialog(false);
  EXPECT_TRUE(t.config.obd2Config.pids[0].same_as(before));
  EXPECT_FALSE(t.config.obd2Config.stale());
  // Finishing ends the dialog, so the pointer is fetched again before each further edit. This time
  // the draft is kept, and 77 reaches the configuration.
  edit = qobject_cast<OBD2ChannelConfigView*>(t.view.open_edit_dialog(0));
  edit->pid_tab()->set_pid_text("77");
  t.view.finish_dialog(true);
  EXPECT_EQ(t.config.obd2Config.pids[0].pid, 77);
  EXPECT_TRUE(t.config.obd2Config.stale());

  // The CAN tabs' fields hold OK too: a CAN id cleared is said, and the draft that still has the old one is
  // never kept.
  edit = qobject_cast<OBD2ChannelConfigView*>(t.view.open_edit_dialog(0));
  // 78 is a valid PID by itself. It must still be dropped because the cleared CAN id blocks the
  // whole draft, so the stored PID stays 77 even though the dialog is finished with true.
  edit->pid_tab()->set_pid_text("78");
  edit->channel_tab()->show_tab(CANChannelConfigView::ID_MATCH);
  edit->channel_tab()->id_tab()->set_can_id_text("");
  EXPECT_EQ(edit->field_error(), "CAN ID takes a whole number");
  EXPECT_FALSE(edit->can_keep());
  t.view.finish_dialog(true);
  EXPECT_EQ(t.config.obd2Config.pids[0].pid, 77);
}

}  // namespace obd2_channels_view_test
