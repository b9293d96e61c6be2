// The setup wizard's logic without a window: the step file, the step order and dropping, the steps'
// writes with their boxes and error messages, EXIT and finishing, the connection step and the key.
#include "settings/velquist_user_prefs.h"
#include "util/frame_clock.h"
#include "util/json.h"
#include "views/configuration/lgx/cell_settings_view.h"
#include "views/setup/setup_config.h"
#include "views/setup/setup_steps.h"
#include "views/setup/setup_view.h"
#include "tracks/track_manager.h"
#include "widgets/tracks/track_collection_screen.h"
#include "setup_test_link.h"
#include "support/test_paths.h"

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace setup_wizard_test {

using namespace velquist;

using setup_test::ScriptedLink;

// Stands in for the dialogs. Each call is stored in the order it came and nothing is shown, so a
// test reads afterwards what the user would have seen.
class RecordingUi : public SetupUi {
 public:
  std::vector<std::pair<QString, QString>> popups;
  std::vector<QString> toasts, urls;
  // Holds the callback of the latest confirm_popup() and is empty until one was asked; calling it
  // while empty throws std::bad_function_call.
  std::function<void(bool)> answer;
  void ok_popup(const QString& title, const QString& text) override { popups.emplace_back(title, text); }
  void confirm_popup(const QString& title, const QString& text, const QString& cancel,
                     std::function<void(bool)> a) override {
    // The text and the cancel label share one string, so a single comparison covers both, as in
    // "Continue setup next time?|NO THANKS".
    popups.emplace_back(title, text + "|" + cancel);
    answer = std::move(a);
  }
  void toast(const QString& text) override { toasts.push_back(text); }
  void open_url(const QString& url) override { urls.push_back(url); }
};

const std::set<std::string>& keys() { return setup_step_keys(); }

// Builds a wizard over a temporary directory, with a clock that moves when the test moves it. The
// view gets plain pointers to the clock, config, link, tracks and preferences. These are declared
// before the view and so are destroyed after it; keep that order when adding a member.
struct Wizard {
  QTemporaryDir dir;
  ManualFrameClock clock;
  std::shared_ptr<UserPrefs> prefs;
  LgxConfig config;
  ScriptedLink link;
  TrackManager tracks;
  // Not owned here: the object belongs to the unique_ptr handed to view.init(), so this pointer is
  // good only as long as the view keeps it.
  RecordingUi* ui = nullptr;
  SetupView view;
  int completed = 0;

  // Takes the raw text of the step file, which need not be valid JSON, so a test can also start
  // from a broken file.
  explicit Wizard(const std::string& steps_json) {
    const auto base = std::filesystem::path(dir.path().toStdString());
    std::filesystem::create_directories(base / "resource" / "setup");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the view can read it. The directories have to exist first, because ofstream creates
    // none.
    std::ofstream(base / "resource" / "setup" / "setup.json") << steps_json;
    prefs = VelquistUserPrefs::create_instance(dir.path().toStdString(), dir.path().toStdString());
    SetupContext ctx;
    ctx.base_dir = base.string();
    ctx.vq_api = &link;
    ctx.settings = prefs.get();
    ctx.vq_config = &config;
    ctx.track_manager = &tracks;
    ctx.clock = &clock;
    auto recording = std::make_unique<RecordingUi>();
    // The pointer has to be taken before the move below, which leaves recording empty.
    ui = recording.get();
    view.init(ctx, std::move(recording), false, false);
    // The lambda keeps the address of this fixture, so a Wizard has to stay where it was built.
    // Counting instead of setting a flag lets tests notice a second completion.
    QObject::connect(&view, &SetupView::on_setup_complete, [this] { ++completed; });
  }
  // Runs two frames after on_enter(), so the tests look at the current step only once the frame
  // work of entering has had its turn.
  void enter() {
    view.on_enter();
    clock.tick();
    clock.tick();
  }
  InfoView* step() { return view.current_view(); }
  // Gives an empty string when there is no current step, so a comparison fails with a message
  // instead of reading through null.
  std::string step_key() { return step() ? step()->step_key() : std::string(); }
  // Needs a current step. It suits steps that move on within one frame; tests of writing steps
  // call select_next() themselves, to look at the state before the clock moves.
  void next() {
    step()->select_next();
    clock.tick();
  }
  // An absent preference reads as false. A test that expects false therefore stores true first,
  // otherwise it would pass with nothing written.
  bool setup_enabled() { return prefs->get_pref_bool("setup", "setup_enabled", false); }
};

// Joins the items with commas inside a "steps" array: the items A and B give {"steps": [A,B]}, and
// no items give an empty array. The items go in unchecked, so each has to be valid JSON itself.
std::string steps(std::initializer_list<const char*> items) {
  std::string out = "{\"steps\": [";
  bool first = true;
  for (const char* i : items) {
    out += (first ? "" : ",") + std::string(i);
    first = false;
  }
  return out + "]}";
}

// In the table, nullopt means the whole text is refused, and a list holds the keys that survive.
// In the fourth case four entries shrink to one: "nope" is not a known key, the second "intro" is
// a repeat and the last entry has no key.
TEST(SetupConfigTest, FileFaultsAreSkippedOrRefused) {
  struct Case {
    const char* text;
    std::optional<std::vector<std::string>> keys;
  };
  const Case cases[] = {
      {"not json", std::nullopt},
      {"{\"steps\": 3}", std::nullopt},
      {"[]", std::nullopt},
      {R"({"steps": [{"key": "intro", "complete": false}, {"key": "nope"}, {"key": "intro"}, {"title": "x"}]})",
       std::vector<std::string>{"intro"}},
      {R"({"steps": [{"key": "device", "title": "D", "complete": false}, {"key": "finish", "complete": true}]})",
       std::vector<std::string>{"device", "finish"}},
  };
  for (const auto& c : cases) {
    const auto config = SetupConfig::parse(c.text, keys());
    // This has to be an ASSERT: once both sides agree, a parsed config means c.keys is set, which
    // the comparison at the end of the loop relies on.
    ASSERT_EQ(config.has_value(), c.keys.has_value()) << c.text;
    if (!config) continue;
    std::vector<std::string> got;
    for (const auto& s : config->steps) got.push_back(s.key);
    EXPECT_EQ(got, *c.keys) << c.text;
  }
  // A device step without its model gets one; a step without an explicit false is complete.
  const auto config = SetupConfig::parse(R"({"steps": [{"key": "device"}]})", keys());
  EXPECT_FALSE(config->device().empty());
  EXPECT_TRUE(config->steps[0].complete);
  // A file that cannot be opened gives the same empty result as refused text, not an exception.
  EXPECT_FALSE(SetupConfig::load("/nonexistent/setup.json", keys()));
}

TEST(SetupConfigTest, ShippedStepFileKeepsItsOrderConstraints) {
  const auto path = std::filesystem::path(VELQUIST_SOURCE_DIR) / "resource" / "setup" / "setup.json";
  const auto config = SetupConfig::load(path.string(), keys());
  ASSERT_TRUE(config);
  std::vector<std::string> order;
  for (const auto& s : config->steps) order.push_back(s.key);
  // A key that is not in the file gets the position order.size(), past all others. So a missing
  // "connection" fails the checks against the writing steps, while a writing step left out of the
  // file passes.
  auto pos = [&](const char* k) { return std::find(order.begin(), order.end(), k) - order.begin(); };
  EXPECT_EQ(order.front(), "intro");
  EXPECT_EQ(order.back(), "finish");
  EXPECT_LT(pos("device"), pos("connection"));
  // These steps send their settings over the link, so the step that sets up the connection has to
  // come before each of them.
  for (const char* writer : {"preset", "tracks", "vantri", "cellservice"}) EXPECT_LT(pos("connection"), pos(writer));
  EXPECT_FALSE(config->device().empty());
  // Every model of the device list has its picture.
  for (const auto& m : device_models()) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VELQUIST_SOURCE_DIR) / m.image)) << m.image;
  }
}

// A logger can report a name that differs from the one in the device list: "LGT" is listed as
// "LGT_R1", "VQ_SUMMIT" as "LGX_Summit". The family groups the models, and a name without an alias
// or known prefix, such as "ODD", is its own family.
TEST(SetupConfigTest, ModelsMeetThroughTheAliasTable) {
  EXPECT_EQ(model_alias("LGT").listed_id, "LGT_R1");
  EXPECT_EQ(model_family("LGT"), "LGT");
  EXPECT_EQ(model_alias("VQ_SUMMIT").listed_id, "LGX_Summit");
  EXPECT_EQ(model_family("VQ_SUMMIT"), "LGX");
  EXPECT_EQ(model_family("VLK_NANO"), "VLK");
  EXPECT_EQ(model_family("ODD"), "ODD");
  const std::string base = VELQUIST_SOURCE_DIR;
  // The result is a path under base, so only the file name is looked for. "LGT" and "LGT_R1" share
  // one picture, and an unknown model falls back to the generic one.
  EXPECT_NE(device_picture(base, "LGT").find("device_LGT.png"), std::string::npos);
  EXPECT_NE(device_picture(base, "VQ_SUMMIT").find("device_LGX_Summit.png"), std::string::npos);
  EXPECT_NE(device_picture(base, "LGT_R1").find("device_LGT.png"), std::string::npos);
  EXPECT_NE(device_picture(base, "UNKNOWN_X").find("device_generic.png"), std::string::npos);
}

// With the first flag off, the answer is USB alone; with only the first on, it is WiFi alone. With
// both on, the family decides: VLK has no Bluetooth, LGT has BTLE and no USB OTG, and VQ_SUMMIT
// gets the same list as LGX_R3. The order counts, as whole vectors are compared.
TEST(SetupConfigTest, ConnectionTypesPerModelAndPlatform) {
  using V = std::vector<std::string>;
  EXPECT_EQ(supported_connection_types("LGX_R3", false, true), V{"USB"});
  EXPECT_EQ(supported_connection_types("LGX_R3", true, false), V{"WiFi"});
  // The extra parentheses are needed: the preprocessor does not group by braces, so the commas in
  // the list would otherwise split the macro arguments.
  EXPECT_EQ(supported_connection_types("LGX_R3", true, true), (V{"Bluetooth", "USB OTG", "WiFi"}));
  EXPECT_EQ(supported_connection_types("VLK_R1", true, true), (V{"USB OTG", "WiFi"}));
  EXPECT_EQ(supported_connection_types("LGT_R4", true, true), (V{"BTLE", "WiFi"}));
  EXPECT_EQ(supported_connection_types("VQ_SUMMIT", true, true), (V{"Bluetooth", "USB OTG", "WiFi"}));
}

// Letters, digits and underscores stay, other characters go, and the result is cut to 34
// characters: 40 times "k" becomes 34. The last two cases show that letters outside ASCII are kept
// whole, so a filter working on single bytes would break them. A key of only dashes and spaces
// ends up empty.
TEST(SetupConfigTest, StreamingKeyIsCleaned) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab-c d_1!", "abcd_1"},
      {std::string(40, 'k'), std::string(34, 'k')},
      {" - -- ", ""},
      {"Ärger_ß9", "Ärger_ß9"},
      {"日本語_key", "日本語_key"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_streaming_key(in), out) << in;
}

// With nothing left to do there is no current step, yet the strip still lists both steps. The
// preference is stored on entering, while the completion signal waits for
// SETUP_COMPLETE_DELAY_SEC.
TEST(SetupViewTest, AllStepsCompleteFinishesAtOnceAndStoresFalse) {
  Wizard w(steps({R"({"key": "intro", "title": "Hi", "complete": true})",
                  R"({"key": "finish", "title": "Bye", "complete": true})"}));
  w.prefs->set_pref("setup", "setup_enabled", true);
  w.enter();
  EXPECT_EQ(w.step(), nullptr);
  ASSERT_EQ(w.view.strip().size(), 2);
  EXPECT_TRUE(w.view.strip()[0].toMap()["complete"].toBool());
  EXPECT_FALSE(w.setup_enabled());
  EXPECT_EQ(w.completed, 0);
  w.clock.advance(SetupView::SETUP_COMPLETE_DELAY_SEC);
  EXPECT_EQ(w.completed, 1);
}

// Differs from a file whose steps are all complete in two ways: the signal comes without the
// delay, and setup_enabled keeps its value.
TEST(SetupViewTest, MissingStepFileCompletesWithoutTouchingThePreference) {
  Wizard w("{broken");
  w.prefs->set_pref("setup", "setup_enabled", true);
  w.enter();
  EXPECT_EQ(w.completed, 1);
  EXPECT_TRUE(w.setup_enabled());
}

TEST(SetupViewTest, StepsRunInOrderDropUnsupportedAndEndWithDone) {
  Wizard w(steps({R"({"key": "intro", "title": "Hi", "complete": false})",
                  R"({"key": "cellservice", "title": "Cell", "complete": false, "requiresFlag": "cell"})",
                  R"({"key": "finish", "title": "Bye", "complete": false})"}));
  w.enter();
  ASSERT_EQ(w.step_key(), "intro");
  EXPECT_EQ(w.step()->next_text(), "NEXT");
  EXPECT_TRUE(w.step()->next_pulsing());
  // Not loaded yet: the cellular step stays.
  EXPECT_EQ(w.view.strip().size(), 3);
  // Set only after entering, so the first strip was built without knowing the logger. The flags
  // lack "cell", so leaving the intro drops the cellular step and the strip goes from 3 entries to
  // 2.
  w.config.loaded = true;
  w.config.capabilities.flags = {"gps"};
  w.next();
  EXPECT_EQ(w.view.strip().size(), 2);
  ASSERT_EQ(w.step_key(), "finish");
  EXPECT_EQ(w.step()->next_text(), "DONE");
  EXPECT_EQ(w.step()->next_icon(), InfoView::CHECK_GLYPH);
  EXPECT_TRUE(w.view.strip()[0].toMap()["complete"].toBool());
  EXPECT_TRUE(w.view.strip()[1].toMap()["active"].toBool());
  // Stored as true just before the last press, so the false read afterwards must come from DONE.
  w.prefs->set_pref("setup", "setup_enabled", true);
  w.next();
  EXPECT_FALSE(w.setup_enabled());
  w.clock.advance(1.0);
  EXPECT_EQ(w.completed, 1);
  // Entered again in the same run: everything is checked and it finishes at once.
  w.enter();
  w.clock.advance(1.0);
  EXPECT_EQ(w.completed, 2);
}

// The preference starts as the opposite of the answer, so an answer that is not stored fails in
// both rounds. Either answer ends the wizard; it decides only whether setup stays enabled for the
// next start.
TEST(SetupViewTest, ExitAsksAndStoresTheAnswer) {
  for (const bool ok : {true, false}) {
    Wizard w(steps({R"({"key": "intro", "title": "Hi", "complete": false})"}));
    w.prefs->set_pref("setup", "setup_enabled", !ok);
    w.enter();
    w.view.exit_pressed();
    ASSERT_FALSE(w.ui->popups.empty());
    EXPECT_EQ(w.ui->popups.back().first, "Skip");
    EXPECT_EQ(w.ui->popups.back().second, "Continue setup next time?|NO THANKS");
    w.ui->answer(ok);
    EXPECT_EQ(w.setup_enabled(), ok);
    w.clock.advance(1.0);
    EXPECT_EQ(w.completed, 1);
  }
}

// Follows one write from typing to the next step: the key is cleaned when NEXT is pressed, the box
// reports progress, and the step changes only after the link has answered and the box has closed.
TEST(SetupViewTest, StreamingKeyIsWrittenWithProgressAndSuccess) {
  Wizard w(steps({R"({"key": "vantri", "title": "Key", "complete": false})",
                  R"({"key": "finish", "title": "Bye", "complete": false})"}));
  w.enter();
  ASSERT_EQ(w.step_key(), "vantri");
  auto* step = qobject_cast<VantriSetupView*>(w.step());
  EXPECT_FALSE(step->next_pulsing());
  step->set_device_id("ab-c d_1!");
  EXPECT_TRUE(step->next_pulsing());
  // Called without a tick, because the checks below look at the state while the write is still
  // waiting for its answer: NEXT is off and one message has gone out.
  step->select_next();
  EXPECT_FALSE(step->next_enabled());
  EXPECT_EQ(step->device_id(), "abcd_1");
  ASSERT_EQ(w.link.written.size(), 1u);
  EXPECT_EQ(w.link.written[0]["lgxCfg"]["connCfg"]["telCfg"]["deviceId"], "abcd_1");
  auto* box = qobject_cast<SetupBox*>(w.view.box());
  EXPECT_TRUE(box->open());
  EXPECT_EQ(box->text(), "Updating Streaming Key ... ");
  w.link.win();
  EXPECT_EQ(box->text(), "Updating Streaming Key ...  Success");
  // A successful answer clears the stale marks, so the configuration counts as being in step with
  // the logger.
  EXPECT_FALSE(w.config.stale());
  // The change comes in two stages: after 1.5 s the box closes with the step still in place, and
  // after another 0.25 s and a frame the next step is shown.
  w.clock.advance(1.5);
  EXPECT_FALSE(box->open());
  EXPECT_EQ(w.step_key(), "vantri");
  w.clock.advance(0.25);
  w.clock.tick();
  EXPECT_EQ(w.step_key(), "finish");
}

// Three ways for a write to end badly, each with a fresh wizard. All have to leave the same state:
// one popup, the box closed, NEXT usable again and the section still stale, so pressing NEXT can
// try again.
TEST(SetupViewTest, FailedOrLostWriteShowsOopsAndKeepsTheStep) {
  enum class End { Refused, LinkLost, NoAnswer };
  for (const End end : {End::Refused, End::LinkLost, End::NoAnswer}) {
    Wizard w(steps({R"({"key": "cellservice", "title": "Cell", "complete": false})"}));
    w.enter();
    ASSERT_EQ(w.step_key(), "cellservice");
    w.step()->select_next();
    EXPECT_FALSE(w.step()->next_enabled());
    ASSERT_EQ(w.link.written.size(), 1u);
    // The cellular step writes the connectivity section even when nothing changed.
    EXPECT_TRUE(w.config.connectivityConfig.stale);
    if (end == End::Refused) w.link.fail("refused setConnCfg");
    if (end == End::LinkLost) {
      // Losing the link sends no answer to the write; the step notices it by itself when its
      // periodic check comes round.
      w.link.is_connected = false;
      w.clock.advance(InfoView::WRITE_LINK_CHECK);
    }
    if (end == End::NoAnswer) w.clock.advance(InfoView::WRITE_TIMEOUT + 1);
    ASSERT_EQ(w.ui->popups.size(), 1u);
    EXPECT_EQ(w.ui->popups[0].first, "Oops!");
    EXPECT_TRUE(w.ui->popups[0].second.startsWith(InfoView::OOPS_TEXT));
    // Only a refusal brings a text from the link, which is appended to the general message.
    if (end == End::Refused) { EXPECT_TRUE(w.ui->popups[0].second.endsWith("refused setConnCfg")); }
    EXPECT_FALSE(qobject_cast<SetupBox*>(w.view.box())->open());
    EXPECT_TRUE(w.step()->next_enabled());
    EXPECT_TRUE(w.config.connectivityConfig.stale);
    // A late answer of the abandoned write changes nothing.
    w.link.win();
    // Longer than the 1.75 s after which a successful write moves on, so a late answer taken as
    // success would show up as a changed step.
    w.clock.advance(5);
    EXPECT_EQ(w.step_key(), "cellservice");
    EXPECT_EQ(w.ui->popups.size(), 1u);
  }
}

// With nothing to send, NEXT still works: the box shows the step's LATER text and the wizard goes
// on after a pause. The key " - " is not empty as typed, but it is once cleaned.
TEST(SetupViewTest, EmptyKeyAndUnchangedTracksWriteNothing) {
  Wizard w(steps({R"({"key": "vantri", "title": "Key", "complete": false})",
                  R"({"key": "tracks", "title": "Tracks", "complete": false})",
                  R"({"key": "finish", "title": "Bye", "complete": false})"}));
  w.enter();
  qobject_cast<VantriSetupView*>(w.step())->set_device_id(" - ");
  w.step()->select_next();
  EXPECT_EQ(qobject_cast<SetupBox*>(w.view.box())->text(), VantriSetupView::LATER);
  w.clock.advance(2.25);
  w.clock.tick();
  ASSERT_EQ(w.step_key(), "tracks");
  w.step()->select_next();
  EXPECT_EQ(qobject_cast<SetupBox*>(w.view.box())->text(), SelectTracksView::LATER);
  w.clock.advance(2.25);
  w.clock.tick();
  EXPECT_EQ(w.step_key(), "finish");
  // Checked at the end, so it covers both steps.
  EXPECT_TRUE(w.link.written.empty());
}

// Walks the connection step through no link, a logger that fits, firmware that is too old and a
// lost link. The step checks the link periodically, so each change is followed by half a second on
// the clock.
TEST(SetupViewTest, ConnectionStepFollowsTheLinkAndSavesTheType) {
  Wizard w(steps({R"({"key": "device", "title": "Device", "complete": false, "device": "LGX_R3"})",
                  R"({"key": "connection", "title": "Conn", "complete": false})"}));
  w.enter();
  ASSERT_EQ(w.step_key(), "device");
  // The model in the step file does not count as a choice: NEXT stays off until a device is
  // selected.
  EXPECT_FALSE(w.step()->next_enabled());
  qobject_cast<SelectDeviceView*>(w.step())->select_device("VLK_R1");
  EXPECT_TRUE(w.step()->next_pulsing());
  w.next();
  ASSERT_EQ(w.step_key(), "connection");
  auto* conn = qobject_cast<SelectConnectionView*>(w.step());
  EXPECT_EQ(conn->connection_types(), QStringList{"USB"});
  w.link.is_connected = false;
  w.clock.advance(0.5);
  EXPECT_FALSE(conn->next_enabled());
  EXPECT_EQ(conn->status_note(), "Waiting for connection");
  EXPECT_EQ(conn->help_text(), "Plug your system into USB");
  w.clock.advance(1.5);
  // The type is stored while still waiting; it does not take a working connection.
  EXPECT_EQ(w.prefs->get_pref("preferences", "conn_type", ""), "USB");
  // A logger answers with its own model: that model is taken, with its picture (the file as the device
  // list names it).
  std::ofstream(std::filesystem::path(w.dir.path().toStdString()) / "resource" / "setup" / "device_LGT.png") << "png";
  VersionConfig v;
  v.name = "LGT";
  v.major = 2;
  v.minor = 20;
  // Being connected takes both an open link and a version the program accepts: 2.20 passes here,
  // while 1.0 below does not, although is_connected stays true.
  w.link.version = v;
  w.link.is_connected = true;
  w.clock.advance(0.5);
  EXPECT_TRUE(conn->next_enabled());
  EXPECT_TRUE(conn->next_pulsing());
  EXPECT_EQ(conn->status_note(), "Connected");
  EXPECT_TRUE(conn->help_text().isEmpty());
  EXPECT_TRUE(conn->picture().endsWith("device_LGT.png"));
  // Firmware this program cannot drive does not count as connected.
  v.major = 1;
  v.minor = 0;
  w.link.version = v;
  w.clock.advance(0.5);
  EXPECT_FALSE(conn->next_enabled());
  // The link drops: NEXT goes off again within one check.
  w.link.version.reset();
  w.link.is_connected = false;
  w.clock.advance(0.5);
  EXPECT_EQ(conn->status_note(), "Waiting for connection");
}

// Without a list of names, each section the logger has is marked. Here analog and CAN have no
// channels, WiFi is absent and the flags do not name tyre sensors, so those four stay unmarked.
TEST(SetupViewTest, PresetSectionsOnlyThoseTheLoggerHas) {
  LgxConfig config;
  config.capabilities.flags = {"gps"};
  config.capabilities.channels.analog = 0;
  config.capabilities.channels.can = 0;
  config.capabilities.links.wifi = false;
  mark_logger_sections_stale(config);
  EXPECT_FALSE(config.analogConfig.stale());
  EXPECT_FALSE(config.canConfig.stale());
  EXPECT_FALSE(config.wifi_config.stale);
  EXPECT_FALSE(config.tpms_config.stale());
  EXPECT_TRUE(config.gpsConfig.stale());
  EXPECT_TRUE(config.imuConfig.stale());
  EXPECT_TRUE(config.connectivityConfig.stale);
}

// A preset sets the sections it carries with content, and only those are marked (where the logger has
// them): a section that lists nothing (an empty script, no tyre sensors, no CAN channels, no tracks) sets
// nothing, one that lists something does.
TEST(SetupViewTest, APresetSetsOnlyTheSectionsItCarriesWithContent) {
  // The "page" member does not count as content: with empty "data" the section is dropped.
  const Json empty_script = {{"data", ""}, {"page", nullptr}};
  // Each section tests one rule. Where a list is present but empty, the section goes, even with
  // other members beside it such as "pressEn" or "en". An empty object and a null go too.
  const Json mapping = {{"lgxCfg",
                         {{"scriptCfg", empty_script},
                          {"gpsCfg", {{"sr", 10}}},
                          {"canCfg", {{"baud", 500000}}},
                          {"tpmsCfg", {{"pressEn", 0}, {"sensors", Json::array()}}},
                          {"canChanCfg", {{"chans", Json::array()}, {"en", 0}}},
                          {"driverIdCfg", {{"en", 0}, {"drivers", Json::array()}}},
                          {"trackDb", {{"size", 0}, {"tracks", Json::array()}}},
                          {"sdLogCtrlCfg", {{"channel", "Speed"}, {"en", false}}},
                          {"wifiCfg", Json::object()},
                          {"obd2Cfg", nullptr}}}};
  // The three survivors have no list to be empty. Values such as "en": false are still settings,
  // so sdLogCtrlCfg stays.
  EXPECT_EQ(preset_settings(mapping), (Json{{"lgxCfg",
                                             {{"gpsCfg", {{"sr", 10}}},
                                              {"canCfg", {{"baud", 500000}}},
                                              {"sdLogCtrlCfg", {{"channel", "Speed"}, {"en", false}}}}}}));
  const Json listing = {{"lgxCfg",
                         {{"scriptCfg", {{"data", "setTickRate(10)"}, {"page", nullptr}}},
                          {"tpmsCfg", {{"sensors", Json::array({Json{{"id", "A1"}}})}}},
                          {"canChanCfg", {{"en", 1}}}}}};
  EXPECT_EQ(preset_settings(listing), listing) << "a list with entries, or a section without its list";
  // The "lgxCfg" object is there even when the input lacks it, so a caller can look inside without
  // testing for it.
  EXPECT_EQ(preset_settings(Json::object()), (Json{{"lgxCfg", Json::object()}}));

  LgxConfig config;
  config.capabilities.flags = {"gps"};
  config.capabilities.channels.can = 0;
  // The names narrow the marking, but the logger's capabilities still apply: canCfg is named and
  // stays unmarked, because the logger has 0 CAN channels.
  mark_logger_sections_stale(config, {"gpsCfg", "canCfg"});
  EXPECT_TRUE(config.gpsConfig.stale());
  EXPECT_FALSE(config.canConfig.stale()) << "the logger has no CAN";
  EXPECT_FALSE(config.imuConfig.stale()) << "not set by the preset";
  EXPECT_FALSE(config.scriptConfig.stale);
}

// Makes a catalogue track. The creation time matters because the short id in the logger's database
// comes from it; without start_finish the point stays unset, and the editor refuses such a track.
TrackMap venue(const char* name, const char* created, bool start_finish) {
  TrackMap t;
  t.track_id = name;
  t.name = name;
  t.created = created;
  if (start_finish) t.start_finish_point = GeoPoint(47.1, 8.2);
  return t;
}

TEST(SetupViewTest, TracksAddedFromTheCatalogueAreWritten) {
  Wizard w(steps({R"({"key": "tracks", "title": "Tracks", "complete": false})",
                  R"({"key": "finish", "title": "Bye", "complete": false})"}));
  const TrackMap alpha = venue("Alpha", "2021-05-01T10:00:00Z", true);
  const TrackMap bare = venue("Bare", "2021-06-01T10:00:00Z", false);
  // Both tracks go into the catalogue before the wizard is entered, so the editor finds them when
  // the step opens.
  w.tracks.add_track(alpha);
  w.tracks.add_track(bare);
  w.enter();
  ASSERT_EQ(w.step_key(), "tracks");
  auto* editor = qobject_cast<TrackCollectionScreen*>(qobject_cast<SelectTracksView*>(w.step())->track_editor());
  ASSERT_TRUE(editor->add_enabled());
  EXPECT_EQ(editor->row_count(), 0);
  QStringList refused;
  QObject::connect(editor, &TrackCollectionScreen::on_refused,
                   [&](const QString& title, const QString&) { refused << title; });
  EXPECT_FALSE(w.step()->next_pulsing());
  // The track without a start/finish point is refused; the other is added and marks the database stale.
  editor->open_add_dialog();
  editor->add_browser()->set_selected_tracks_ids({*alpha.track_id, *bare.track_id});
  editor->add_selected();
  EXPECT_EQ(refused, QStringList{TrackCollectionScreen::CANNOT_ADD});
  // The editor works directly on the wizard's configuration, so the added track is there before
  // NEXT is pressed; NEXT then writes that database.
  ASSERT_EQ(w.config.trackDb.tracks.size(), 1u);
  EXPECT_EQ(w.config.trackDb.tracks[0].trackId, alpha.short_id());
  EXPECT_TRUE(w.config.trackDb.stale);
  EXPECT_EQ(editor->row_count(), 1);
  EXPECT_EQ(editor->added_ids().size(), 2u) << "neither is offered again";
  EXPECT_TRUE(w.step()->next_pulsing());
  w.step()->select_next();
  ASSERT_EQ(w.link.written.size(), 1u);
  EXPECT_EQ(w.link.written[0]["lgxCfg"]["trackDb"]["tracks"][0]["id"], alpha.short_id());
  EXPECT_EQ(qobject_cast<SetupBox*>(w.view.box())->text(), "Updating Tracks ... ");
  w.link.win();
  // The sum of both stages after a success, the text on show and the pause after closing, so the
  // next step is due.
  w.clock.advance(InfoView::WRITE_SUCCESS_SECONDS + InfoView::CLOSE_DELAY);
  w.clock.tick();
  EXPECT_EQ(w.step_key(), "finish");
}

TEST(TrackCollectionScreenTest, RemovesAndStopsAddingWhenDisabled) {
  TrackManager catalogue;
  const TrackMap alpha = venue("Alpha", "2021-05-01T10:00:00Z", true);
  catalogue.add_track(alpha);
  TracksDb db;
  db.tracks.push_back(Track::fromTrackMap(alpha));
  // Never added to the catalogue, so the editor has nothing but the database entry to show for it.
  db.tracks.push_back(Track::fromTrackMap(venue("Unknown", "2019-01-01T00:00:00Z", true)));
  TrackCollectionScreen editor;
  int modified = 0;
  QObject::connect(&editor, &TrackCollectionScreen::on_modified, [&] { ++modified; });
  editor.set_track_manager(&catalogue);
  // The editor keeps working on this database through the pointer: removing a track below changes
  // db itself, so db has to stay alive while the editor is in use.
  editor.on_config_updated(&db);
  // Every entry is listed, the one the catalogue lacks by its id.
  ASSERT_EQ(editor.row_count(), 2);
  ASSERT_TRUE(editor.row_track(0));
  EXPECT_EQ(editor.row_track(0)->full_name(), "Alpha ");
  // 1546300800 is 2019-01-01T00:00:00Z in Unix seconds, the creation time given above.
  EXPECT_EQ(editor.row_name(1), "(Unknown Track) 1546300800");
  // remove_track() takes the value row_index() gives for a row, so translate the row first.
  editor.remove_track(editor.row_index(0));
  EXPECT_EQ(db.tracks.size(), 1u);
  EXPECT_TRUE(db.stale);
  EXPECT_EQ(modified, 1);
  editor.remove_track(12345);  // not in the database: nothing changes
  EXPECT_EQ(modified, 1);
  // Disabling only stops adding; the entries already in the database stay.
  editor.disableView(true);
  EXPECT_FALSE(editor.add_enabled());
  EXPECT_EQ(db.tracks.size(), 1u);
}

TEST(CellSettingsViewTest, FillsFromTheConfigurationAndRecordsEdits) {
  LgxConfig config;
  CellSettingsView panel;
  // init_view() throws until base_dir is set, and also for a null configuration, so a caller has
  // to set base_dir first.
  EXPECT_THROW(panel.init_view(&config), std::runtime_error);
  panel.base_dir = VELQUIST_SOURCE_DIR;
  EXPECT_THROW(panel.init_view(nullptr), std::runtime_error);
  config.connectivityConfig.cellConfig.apnHost = "hologram";
  int modified = 0;
  QObject::connect(&panel, &CellSettingsView::on_modified, [&] { ++modified; });
  panel.init_view(&config);
  EXPECT_EQ(panel.provider(), "Hologram");
  EXPECT_FALSE(panel.custom_visible());
  // Filling the panel must not count as an edit; otherwise just opening it would mark the section
  // for writing.
  EXPECT_FALSE(config.connectivityConfig.stale);
  EXPECT_EQ(modified, 0);
  // "custom" sorts among the names by character code.
  QStringList values;
  for (const auto& p : panel.providers()) values << p.toMap()["value"].toString();
  QStringList sorted = values;
  // Compares bytes, so capitals come before small letters and "custom" lands after names such as
  // "Vodafone". A sort that ignores case or follows the locale would give another order.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); });
  EXPECT_EQ(values, sorted);
  EXPECT_TRUE(values.contains("custom"));
  panel.set_provider("Vodafone");
  EXPECT_EQ(config.connectivityConfig.cellConfig.apnUser, "web");
  EXPECT_TRUE(config.connectivityConfig.stale);
  panel.set_cell_enabled(true);
  EXPECT_TRUE(config.connectivityConfig.cellConfig.cellEnabled);
  // One signal for the provider and one for the switch: choosing a provider counts as a single
  // edit, even though it fills the APN fields.
  EXPECT_EQ(modified, 2);
  // Equal host and user but another password: a custom APN.
  config.connectivityConfig.cellConfig.apnPass = "other";
  panel.init_view(&config);
  EXPECT_EQ(panel.provider(), "custom");
  EXPECT_TRUE(panel.custom_visible());
}

}  // namespace setup_wizard_test
