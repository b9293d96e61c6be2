// The CAN Mapping tab: the list's texts, delete, and import of a DBC file or preset with OVERWRITE and
// APPEND, all or nothing.
#include "views/configuration/channels/can_channels_view.h"
#include "views/configuration/channels/can_mapping_view.h"

#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::config_test;

namespace can_channels_view_test {

// Checks the CAN mapping list and the ways it changes: delete, import from a DBC file or a preset,
// and the add and edit dialogs. RecordingUi stands in for the user: it keeps each question with
// its answer callback, so a test can look at the state before and after answering. A DBC import
// runs in a fixed order: file choice, reading, the overwrite question, the signal chooser, then
// finish_dbc_import. The mappings live in the test's own configuration, and each refused or
// cancelled path must leave both the list and its stale mark alone.
std::string dbc(const std::string& name) { return std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/can/" + name; }

// The tab's DBC read ends (its progress dialog goes) and what it answers has reached the GUI thread.
bool dbc_read(RecordingUi& ui) {
  // Looks at the newest progress dialog, so a second read in one test is not answered by the
  // closed dialog of the first. The empty check comes first because back() needs an element.
  return test::wait_until([&] { return !ui.progresses.empty() && !ui.progresses.back()->open; },
                          std::chrono::seconds(20), "the DBC file read");
}

// A DBC file of `frames` frames of `per_frame` signals each, named F<frame>_Signal_<n>.
std::string dbc_of(const QTemporaryDir& dir, int frames, int per_frame) {
  std::string text = "VERSION \"\"\n\n";
  for (int f = 1; f <= frames; ++f) {
    // Frame ids start at 101, so frame 21 has id 121, shown as 0x79 in the chooser.
    text += "BO_ " + std::to_string(100 + f) + " Frame" + std::to_string(f) + ": 8 ECU\n";
    for (int n = 0; n < per_frame; ++n) {
      // Each signal takes one byte, so the start bits run 0, 8, 16 and wrap after 56 to stay
      // within the 8-byte frame. The stated maximum is 255 * 0.5 = 127.5.
      text += " SG_ F" + std::to_string(f) + "_Signal_" + std::to_string(n) + " : " + std::to_string(n * 8 % 64) +
              "|8@1+ (0.5,0) [0|127.5] \"\" X\n";
    }
  }
  const std::string path = dir.filePath("many.dbc").toStdString();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before anyone reads it.
  std::ofstream(path) << text;
  return path;
}

struct MappingTab {
  MappingTab() : view(keywords()) {
    // Three mappings, as the OVERWRITE/APPEND cases start from.
    CANChannel third;
    third.name = "Third";
    // Added before the view is filled, so the third mapping counts as part of the configuration
    // and not as an edit.
    config.can_channels.channels.push_back(third);
    view.on_config_updated(config);
  }
  ConfigViewKeywords keywords() {
    ConfigViewKeywords k;
    k.ui = &ui;
    k.settings = temp.settings.get();
    return k;
  }
  test::ScopedFrameClock clock;
  TempSettings temp;
  RecordingUi ui;
  LgxConfig config = rich_config();
  // Declared after everything its keywords point to, so those members exist before it is built and
  // outlive it.
  CANChannelsView view;
};

// The sign of the adder becomes the operator and its size follows: -40.0 reads "- 40.0" and not "+
// -40.0", while zero takes the plus. Numbers keep their JSON kind, so the integer 2 has no
// decimals and 2.0 does.
TEST(CanFormula, AdderSignAndSize) {
  struct Case {
    Json mult, div, add;
    const char* text;
  } cases[] = {
      {0.1, 1.0, 40.0, "\u00D7 0.1 \u00F7 1.0 + 40.0"},
      {1.0, 1.0, -40.0, "\u00D7 1.0 \u00F7 1.0 - 40.0"},
      {1.0, 2.0, 0.0, "\u00D7 1.0 \u00F7 2.0 + 0.0"},
      {2, 1, -0.5, "\u00D7 2 \u00F7 1 - 0.5"},
  };
  for (const auto& c : cases) {
    CANMapping m;
    m.multiplier = c.mult;
    m.divider = c.div;
    m.adder = c.add;
    EXPECT_EQ(can_formula_text(m), QString::fromUtf8(c.text));
  }
}

TEST(CanMappingTab, RowsAndFillingMarksNothing) {
  MappingTab t;
  const QVariantList rows = t.view.rows();
  ASSERT_EQ(rows.size(), 3);
  const QVariantMap first = rows[0].toMap();
  EXPECT_EQ(first["name"], "EngineTemp");
  EXPECT_EQ(first["rate"], "10Hz");
  EXPECT_EQ(first["can_id"], "1520");
  // Offset 2 with a length of 1 in brackets.
  EXPECT_EQ(first["offset_len"], "2(1)");
  EXPECT_EQ(first["formula"], QString::fromUtf8("\u00D7 1.0 \u00F7 1.0 - 40.0"));
  EXPECT_TRUE(t.view.add_enabled());
  EXPECT_FALSE(t.view.show_notice());
  EXPECT_FALSE(t.config.can_channels.stale());
}

TEST(CanMappingTab, DeleteAsksFirst) {
  MappingTab t;
  t.view.delete_channel(0);
  ASSERT_EQ(t.ui.confirms.size(), 1u);
  EXPECT_EQ(t.ui.confirms[0].message, "Delete CAN Channel?");
  // Nothing is removed until the recorded callback is called with true.
  t.ui.confirm_answers[0](false);
  EXPECT_EQ(t.config.can_channels.channels.size(), 3u);
  t.view.delete_channel(0);
  // Each request records its own answer, so the second question is at index 1.
  t.ui.confirm_answers[1](true);
  ASSERT_EQ(t.config.can_channels.channels.size(), 2u);
  // The second mapping has moved up, which shows that index 0 was the one removed.
  EXPECT_EQ(t.config.can_channels.channels[0].name, "WheelFL");
  EXPECT_TRUE(t.config.can_channels.stale());
}

TEST(CanMappingTab, DbcFileOverwriteAndAppend) {
  for (bool overwrite : {true, false}) {
    SCOPED_TRACE(overwrite ? "OVERWRITE" : "APPEND");
    MappingTab t;
    Spy modified(&t.view, &BaseConfigView::on_config_modified);
    t.view.import_dbc();
    ASSERT_EQ(t.ui.browses.size(), 1u);
    EXPECT_EQ(t.ui.browses[0].title, "Import DBC");
    // The folder is remembered as soon as the file is chosen, which is why the preference is
    // checked before the read has ended.
    t.ui.browses[0].answer({QString::fromStdString(dbc("engine.dbc"))}, false);
    EXPECT_EQ(t.temp.settings->userPrefs().get_pref("preferences", "dbc_file_dir", ""),
              std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/can");
    ASSERT_TRUE(dbc_read(t.ui));
    EXPECT_EQ(t.ui.progresses[0]->title, "Import DBC");
    EXPECT_EQ(t.ui.progresses[0]->message, "Reading engine.dbc");
    ASSERT_EQ(t.ui.confirms.size(), 1u);
    EXPECT_EQ(t.ui.confirms[0].message, "Overwrite or append existing channels?");
    EXPECT_EQ(t.view.dbc_chooser(), nullptr) << "asked before the signals are offered";
    // True means OVERWRITE and false APPEND; the other tests answer this question in the same way.
    t.ui.confirm_answers[0](overwrite);
    ASSERT_NE(t.view.dbc_chooser(), nullptr);
    EXPECT_EQ(t.view.dbc_chooser()->chosen_count(), 6) << "all six fit the free slots";
    EXPECT_TRUE(t.ui.helps.isEmpty()) << "no tip under the dialogs";
    t.view.finish_dbc_import(true);
    EXPECT_EQ(t.ui.helps, QStringList{"dbc_import@import_dbc"}) << "the tip once they have closed";
    const auto& chans = t.config.can_channels.channels;
    // OVERWRITE leaves the file's six signals, APPEND puts them behind the three kept, 3 + 6 = 9.
    // The first imported mapping is therefore at index 0 or 3.
    ASSERT_EQ(chans.size(), overwrite ? 6u : 9u);
    EXPECT_EQ(chans[overwrite ? 0 : 3].name, "EngineSpeed");
    EXPECT_EQ(chans.back().name, "FuelPress");
    EXPECT_TRUE(t.config.can_channels.stale());
    EXPECT_GE(modified.count(), 1);
    EXPECT_TRUE(t.ui.popups.empty());
  }
}

TEST(CanMappingTab, FileChoiceRefusals) {
  MappingTab t;
  // An empty choice gets a popup and a wrong extension a toast; neither needs a read to be waited
  // for.
  t.view.on_dbc_selected({});
  EXPECT_EQ(t.ui.last_popup(), "Error Importing|No DBC file selected");
  t.view.on_dbc_selected({"/tmp/mappings.txt"});
  EXPECT_EQ(t.ui.toasts, QStringList{"Please select a dbc file"});
  // Upper-case extension is a DBC file too; this one yields nothing importable.
  QTemporaryDir dir;
  const QString upper = dir.path() + "/ZERO.DBC";
  ASSERT_TRUE(QFile::copy(QString::fromStdString(dbc("only_id_zero.dbc")), upper));
  t.view.on_dbc_selected({upper});
  ASSERT_TRUE(dbc_read(t.ui));
  EXPECT_EQ(t.ui.last_popup(), "Error Importing DBC|Ensure you have selected a valid DBC file.\n\n"
                               "Error importing DBC; no importable channels found");
  // The file was read but gave nothing, so the three mappings stay and nothing is marked stale.
  EXPECT_EQ(t.config.can_channels.channels.size(), 3u);
  EXPECT_FALSE(t.config.can_channels.stale());
}

// A file of more signals than the logger has slots offers them all unchosen: the user picks, with all or
// none at once, and sees the count against the free slots; IMPORT maps only what was chosen, and CANCEL
// nothing.
TEST(CanMappingTab, DbcSignalsAreChosenAgainstTheFreeSlots) {
  MappingTab t;  // three mappings of 100 slots
  QTemporaryDir dir;
  t.view.on_dbc_selected({QString::fromStdString(dbc_of(dir, 21, 5))});  // 105 signals
  ASSERT_TRUE(dbc_read(t.ui));
  t.ui.confirm_answers.at(0)(false);  // APPEND: 97 slots free
  DbcSignalChooser* chooser = t.view.dbc_chooser();
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(chooser->rowCount(), 105);
  EXPECT_EQ(chooser->chosen_count(), 0) << "more than fit: none chosen at first";
  EXPECT_EQ(chooser->free_slots(), 97);
  const QModelIndex first = chooser->index(0);
  EXPECT_EQ(chooser->data(first, DbcSignalChooser::NameRole), "F1_Signal_0");
  // Row 104 is the last of 105, the fifth signal of frame 21.
  EXPECT_EQ(chooser->data(chooser->index(104), DbcSignalChooser::FrameRole), "Frame21 (0x79)");
  EXPECT_EQ(chooser->data(first, DbcSignalChooser::CheckedRole), false);

  // Choosing more than fits is allowed here and only flagged; the limit is enforced when the
  // import is finished.
  chooser->select_all();
  EXPECT_EQ(chooser->count_text(), QString::fromUtf8("105 of 105 chosen \u00B7 97 CAN channel slots free"));
  EXPECT_TRUE(chooser->over_slots());
  EXPECT_EQ(chooser->limit_text(), "The logger has 97 CAN channel slots free: choose at most 97 to import");
  chooser->select_none();
  EXPECT_EQ(chooser->limit_text(), "");
  // Chosen out of order, and row 1 twice: the count must still be 2, and the import must follow
  // the file. With five signals to a frame, row 6 is the second signal of frame 2, hence
  // F2_Signal_1 with id 102.
  chooser->set_checked(6, true);
  chooser->set_checked(1, true);
  chooser->set_checked(1, true);
  EXPECT_EQ(chooser->chosen_count(), 2);
  EXPECT_FALSE(chooser->over_slots());
  t.view.finish_dbc_import(true);
  // A reference, so the size checks further down see the list as it is then.
  const auto& chans = t.config.can_channels.channels;
  ASSERT_EQ(chans.size(), 5u);
  EXPECT_EQ(chans[3].name, "F1_Signal_1");
  EXPECT_EQ(chans[4].name, "F2_Signal_1") << "in file order";
  EXPECT_EQ(chans[4].mapping.can_id, 102);
  EXPECT_EQ(t.view.dbc_chooser(), nullptr);

  // CANCEL imports nothing, and neither does IMPORT with more chosen than the slots free; no tip follows.
  t.config.can_channels.set_stale(false);
  t.ui.helps.clear();
  t.view.on_dbc_selected({QString::fromStdString(dbc("engine.dbc"))});
  ASSERT_TRUE(dbc_read(t.ui));
  t.ui.confirm_answers.at(1)(false);
  ASSERT_NE(t.view.dbc_chooser(), nullptr);
  t.view.finish_dbc_import(false);
  EXPECT_EQ(chans.size(), 5u);
  // Five mappings are in place, so a limit of 7 leaves 2 slots free. The view learns of it through
  // the update that follows.
  t.config.capabilities.channels.can_channel = 7;
  t.view.on_config_updated(t.config);
  t.view.on_dbc_selected({QString::fromStdString(dbc("engine.dbc"))});
  ASSERT_TRUE(dbc_read(t.ui));
  t.ui.confirm_answers.at(2)(false);  // APPEND: 2 slots free for its 6 signals
  ASSERT_NE(t.view.dbc_chooser(), nullptr);
  // Needed because nothing is chosen beforehand when the signals outnumber the free slots.
  t.view.dbc_chooser()->select_all();
  ASSERT_TRUE(t.view.dbc_chooser()->over_slots());
  t.view.finish_dbc_import(true);
  EXPECT_EQ(chans.size(), 5u);
  EXPECT_FALSE(t.config.can_channels.stale());
  EXPECT_TRUE(t.ui.helps.isEmpty());
}

// Imported names stay apart from the mappings kept (APPEND) and from each other; OVERWRITE keeps none, so
// its names need no suffix. What the file holds that no frame can hold is said in the dialog.
TEST(CanMappingTab, DbcNamesStayUniqueAgainstTheKeptMappings) {
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "OVERWRITE" : "APPEND");
    MappingTab t;
    // Gives a kept mapping a name that the file also holds, so that APPEND has a clash to resolve.
    t.config.can_channels.channels[0].name = "CR_Ods_Chks";
    t.view.on_dbc_selected({QString::fromStdString(dbc("refused_signals.dbc"))});
    ASSERT_TRUE(dbc_read(t.ui));
    t.ui.confirm_answers.at(0)(overwrite);
    ASSERT_NE(t.view.dbc_chooser(), nullptr);
    EXPECT_EQ(t.view.dbc_chooser()->refused_text().split('\n').first(),
              "5 signals cannot be mapped and are left out:");
    t.view.finish_dbc_import(true);
    std::vector<std::string> names;
    for (const auto& c : t.config.can_channels.channels) names.push_back(c.name);
    if (overwrite) {
      // The file itself yields this name twice, so one suffix is needed even with nothing kept. It
      // takes the place of the last characters, "CR_Ods_Chks" becoming "CR_Ods_Ch_2", and the name
      // grows no longer.
      EXPECT_EQ(names, (std::vector<std::string>{"Good", "CR_Ods_Chks", "CR_Ods_Ch_2"}));
    } else {
      // The kept mapping holds the plain name here, so both of the file's signals are renamed,
      // with _2 and _3.
      EXPECT_EQ(names, (std::vector<std::string>{"CR_Ods_Chks", "WheelFL", "Third", "Good", "CR_Ods_Ch_2",
                                                 "CR_Ods_Ch_3"}));
    }
  }
}

TEST(CanMappingTab, PresetThatDoesNotReadChangesNothing) {
  MappingTab t;
  // The first channel reads and only the second fails, so a preset taken over channel by channel
  // would leave "Good" behind.
  const Json bad = {{"en", 1}, {"chans", Json::array({Json{{"nm", "Good"}}, Json{{"nm", "Bad"}, {"sr", "fast"}}})}};
  // The failure is both thrown to the caller and shown to the user as a popup.
  EXPECT_ANY_THROW(t.view.import_preset_data(bad));
  EXPECT_TRUE(t.ui.confirms.empty()) << "nothing is asked about a preset that does not read";
  EXPECT_TRUE(t.ui.last_popup().startsWith("Error|There was an error loading the preset:\n\n"));
  EXPECT_EQ(t.config.can_channels.channels.size(), 3u);
  EXPECT_FALSE(t.config.can_channels.stale());
}

// A preset may go past the limit, where a DBC import is refused: three kept and three appended
// make 6 with 4 slots. All six stay and are exported again; adding is disabled, and a toast names
// the limit.
TEST(CanMappingTab, ImportBeyondTheSlotsIsKeptAndSaid) {
  MappingTab t;
  t.config.capabilities.channels.can_channel = 4;
  t.view.on_config_updated(t.config);
  Json chans = Json::array();
  for (int i = 0; i < 3; ++i) chans.push_back(Json{{"nm", "C" + std::to_string(i)}, {"id", 100 + i}});
  t.view.import_preset_data(Json{{"chans", chans}});
  t.ui.confirm_answers.at(0)(false);
  EXPECT_EQ(t.config.can_channels.channels.size(), 6u);
  EXPECT_FALSE(t.view.add_enabled());
  ASSERT_EQ(t.ui.toasts.size(), 1);
  EXPECT_TRUE(t.ui.toasts[0].contains("4")) << t.ui.toasts[0].toStdString();
  EXPECT_EQ(t.view.preset_data()["chans"].size(), 6u);
}

TEST(CanMappingTab, AddAndEditKeepTheDraftOnlyOnOk) {
  test::ScopedFrameClock clock;
  RecordingUi ui;
  ConfigViewKeywords k;
  k.ui = &ui;
  // Built by hand instead of through MappingTab, which fills its view at once; here the view is
  // needed before it has a section.
  CANChannelsView view(k);
  EXPECT_EQ(view.open_add_dialog(), nullptr) << "nothing before a section is shown";
  LgxConfig config = rich_config();
  view.on_config_updated(config);
  const std::size_t count = config.can_channels.channels.size();

  auto* add = qobject_cast<CANChannelConfigView*>(view.open_add_dialog());
  ASSERT_NE(add, nullptr);
  ASSERT_NE(add->channelConfig(), nullptr);
  EXPECT_EQ(add->channelConfig()->sampleRate, CANChannelsView::DEFAULT_CAN_SAMPLE_RATE);
  // Changes the dialog's draft only. The configuration's list grows when finish_dialog is called
  // with true.
  add->channelConfig()->name = "Added";
  view.finish_dialog(false);
  EXPECT_EQ(config.can_channels.channels.size(), count) << "CANCEL drops a new mapping";
  EXPECT_FALSE(config.can_channels.stale());

  // The dialog is opened anew and its pointer fetched again; the one from the dialog just closed
  // is not used any further.
  add = qobject_cast<CANChannelConfigView*>(view.open_add_dialog());
  add->channelConfig()->name = "Added";
  view.finish_dialog(true);
  ASSERT_EQ(config.can_channels.channels.size(), count + 1);
  EXPECT_EQ(config.can_channels.channels.back().name, "Added");
  EXPECT_TRUE(config.can_channels.stale());

  // A mapping kept as it was offered has a name no other channel has (the rich configuration's analog
  // inputs are named "Unknown" already): two channels of one name would be recorded under names the logger does not show.
  for (const char* expected : {"Unknown 2", "Unknown 3"}) {
    add = qobject_cast<CANChannelConfigView*>(view.open_add_dialog());
    // "Unknown 2" is kept with OK in the first round, so the second has to pass over it as well
    // and offers "Unknown 3".
    EXPECT_EQ(add->channelConfig()->name, expected);
    view.finish_dialog(true);
  }
  ASSERT_EQ(config.can_channels.channels.size(), count + 3);

  config.can_channels.set_stale(false);
  // A copy and not a reference, so that it keeps the old values to compare with whatever the
  // dialog does.
  const CANChannel before = config.can_channels.channels[0];
  auto* edit = qobject_cast<CANChannelConfigView*>(view.open_edit_dialog(0));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->channelConfig()->name, before.name);
  // Picks whichever of the two rates is not the current one, so the selection is sure to be a
  // change that CANCEL must undo.
  edit->sr()->select(before.sampleRate == 50 ? "25 Hz" : "50 Hz");
  // The dialog hands out the base channel type, while the mapping belongs to CANChannel; the cast
  // holds because this dialog edits CAN channels.
  static_cast<CANChannel*>(edit->channelConfig())->mapping.adder = 99.0;
  view.finish_dialog(false);
  EXPECT_TRUE(config.can_channels.channels[0].same_as(before)) << "CANCEL leaves the mapping as it was";
  EXPECT_FALSE(config.can_channels.stale());

  // Opened again from the stored mapping, since the cancelled draft is gone, and the adder has to
  // be set once more.
  edit = qobject_cast<CANChannelConfigView*>(view.open_edit_dialog(0));
  static_cast<CANChannel*>(edit->channelConfig())->mapping.adder = 99.0;
  view.finish_dialog(true);
  EXPECT_EQ(config.can_channels.channels[0].mapping.adder, 99.0);
  EXPECT_TRUE(config.can_channels.stale());
  // An index beyond the list opens nothing and gives null.
  EXPECT_EQ(view.open_edit_dialog(99), nullptr);
}

}  // namespace can_channels_view_test
