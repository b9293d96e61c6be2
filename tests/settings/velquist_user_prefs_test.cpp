/*
 * Checks the application's own preference store: its defaults, the repair of folder options that
 * lead nowhere, alert rules per channel, and the track and camera settings. The fixture prepares a
 * data folder and a user files folder, tests write prefs.json before they open a store, and open()
 * records the announced changes and returns once the first load is done. The repair belongs to
 * validation, so it runs after a first load and after an import, and its results show up as
 * further changes behind those of the stored values. Tests that read the file call
 * wait_for_saves() first or open a second store over the same folder.
 */
#include "settings/velquist_user_prefs.h"

#include "support/log_capture.h"
#include "support/wait.h"
#include "util/gui_thread.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace velquist {
namespace velquist_user_prefs_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kFirstLoadWait = 10s;

// A file that is not there reads as empty text.
std::string read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void write_all(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

class VelquistPrefsTest : public ::testing::Test {
 protected:
  // Both folders must exist up front: the folder options default to the user folder, and the
  // repair would act on them if it were missing.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    fs::create_directories(data_dir());
    fs::create_directories(user_dir());
  }

  fs::path root() const { return fs::path(dir_.path().toStdString()); }
  fs::path data_dir() const { return root() / "data"; }
  fs::path user_dir() const { return root() / "Documents"; }
  fs::path prefs_path() const { return data_dir() / "prefs.json"; }

  // Call it before open(), since the store reads the file in its first load. The document holds
  // nothing but the general section.
  void write_general_prefs(const Json& general) {
    write_all(prefs_path(), json::to_file(Json{{"general_prefs", general}}));
  }

  // Opens the store, records every change it announces, and waits until the first load has been
  // dispatched and validated on the GUI thread.
  std::shared_ptr<VelquistUserPrefs> open(const fs::path& user_files_dir) {
    auto prefs = VelquistUserPrefs::create_instance(data_dir().string(), user_files_dir.string());
    // Bound straight after construction, so the events of the first load are recorded too. The
    // handler uses the fixture, which outlives the stores held in the test bodies.
    prefs->bind_on_pref_change([this](const std::string& s, const std::string& o, const std::string& v) {
      std::lock_guard lock(changes_mutex_);
      changes_.push_back({s, o, v});
      // Kept in step with changes_: the flag at an index tells whether the change at that index
      // was announced on the GUI thread.
      change_on_gui_.push_back(on_gui_thread());
    });
    test::wait_until([&] { return prefs->first_load_finished(); }, kFirstLoadWait, "first load");
    return prefs;
  }
  std::shared_ptr<VelquistUserPrefs> open() { return open(user_dir()); }

  // Returns a copy taken under the lock, as a setter on another thread may be adding to the list.
  std::vector<PrefChange> changes() {
    std::lock_guard lock(changes_mutex_);
    return changes_;
  }

  QTemporaryDir dir_;
  std::mutex changes_mutex_;
  std::vector<PrefChange> changes_;
  std::vector<bool> change_on_gui_;
};

// The platform is a parameter, so the answers for phones can be checked on a desktop; the last
// line ties the store's own getter to the platform of this build.
TEST(DefaultConnectionType, FollowsThePlatform) {
  EXPECT_EQ(default_connection_type(HostPlatform::Android), "BTLE");
  EXPECT_EQ(default_connection_type(HostPlatform::IOS), "WiFi");
  EXPECT_EQ(default_connection_type(HostPlatform::Windows), "USB");
  EXPECT_EQ(default_connection_type(HostPlatform::MacOS), "USB");
  EXPECT_EQ(default_connection_type(HostPlatform::Linux), "USB");
  EXPECT_EQ(VelquistUserPrefs::get_default_connection_type(), default_connection_type(current_platform()));
}

TEST_F(VelquistPrefsTest, FreshStoreHoldsEveryDefaultAndNothingElse) {
  auto prefs = open();
  const std::string files = user_dir().string();
  // Compared as ordered lists, so the order of sections and of options within them counts as well
  // as the values. The eight folder options share the user files folder, which exists here, so the
  // repair leaves them alone.
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> expected{
      {"help", {}},
      {"preferences",
       {{"distance_units", "miles"},
        {"temperature_units", "Fahrenheit"},
        {"show_laptimes", "1"},
        {"startup_screen", "Home Page"},
        {"full_screen_mode", "0"},
        {"preset_file_dir", files},
        {"config_file_dir", files},
        {"dbc_file_dir", files},
        {"export_file_dir", files},
        {"firmware_dir", files},
        {"import_datalog_dir", files},
        {"import_video_dir", files},
        {"import_image_dir", files},
        {"send_telemetry", "0"},
        {"record_session", "1"},
        {"global_help", "True"},
        {"conn_type", VelquistUserPrefs::get_default_connection_type()},
        {"display_orientation", "Any"}}},
      {"dashboard_preferences",
       {{"last_dash_screen", "5x_gauge_view"},
        {"pitstoptimer_enabled", "1"},
        {"pitstoptimer_trigger_speed", "5"},
        {"pitstoptimer_alert_speed", "25"},
        {"pitstoptimer_exit_speed", "55"},
        {"pittocaralerts_enabled", "1"},
        {"pittocaralerts_timeout", "60"},
        {"alerts_dwell_time", "2"},
        {"alerts_minimize_time", "5"},
        {"remote_dash_nav_enabled", "1"},
        {"last_channel_meta", "{}"},
        {"bottom_gauge_bar_enabled", "1"},
        {"camera_preferences", "{'0': '', '1': ''}"}}},
      {"track_detection",
       {{"last_selected_track_id", "0"}, {"last_selected_track_timestamp", "0"}, {"user_cancelled_location", "0,0"}}},
      {"analysis_preferences",
       {{"selected_sessions_laps", R"({"sessions":{}})"}, {"selected_analysis_channels", "Speed"}}},
      {"setup", {{"setup_enabled", "1"}}},
  };

  // Collected to compare the complete list of sections afterwards; the loop alone would not notice
  // an extra one.
  std::vector<std::string> sections;
  for (const auto& [section, options] : expected) {
    sections.push_back(section);
    EXPECT_EQ(prefs->config().items(section), options) << section;
  }
  EXPECT_EQ(prefs->config().sections(), sections) << "sections in their order, none extra";
  EXPECT_TRUE(changes().empty()) << "defaults raise no change events";
  EXPECT_FALSE(fs::exists(prefs_path())) << "loading alone writes nothing";

  // Read back as their readers read them.
  EXPECT_EQ(prefs->get_pref("preferences", "conn_type"), "USB");  // this build runs on a desktop
  // The defaults handed in are the opposite of what is expected, and -1 for numbers, so a getter
  // that merely fell back would fail.
  EXPECT_TRUE(prefs->get_pref_bool("setup", "setup_enabled", false));
  EXPECT_TRUE(prefs->get_pref_bool("preferences", "global_help", false));
  EXPECT_FALSE(prefs->get_pref_bool("preferences", "send_telemetry", true));
  EXPECT_EQ(prefs->get_pref_int("preferences", "full_screen_mode", -1), 0);
  EXPECT_EQ(prefs->get_pref_int("dashboard_preferences", "pitstoptimer_exit_speed", -1), 55);
  EXPECT_EQ(prefs->get_pref_int("dashboard_preferences", "pittocaralerts_timeout", -1), 60);
  EXPECT_EQ(prefs->get_pref_list("analysis_preferences", "selected_analysis_channels"),
            VelquistUserPrefs::DEFAULT_ANALYSIS_CHANNELS);
  EXPECT_EQ(Json::parse(prefs->get_pref("analysis_preferences", "selected_sessions_laps", "")),
            (Json{{"sessions", Json::object()}}));
  EXPECT_EQ(Json::parse(prefs->get_pref("dashboard_preferences", "last_channel_meta", "")), Json::object());
  // The stored text uses single quotes and is no JSON, hence a parser of its own.
  EXPECT_EQ(parse_camera_urls(prefs->get_dashboard_camera_urls()), (CameraUrls{{"0", ""}, {"1", ""}}));
  EXPECT_EQ(prefs->get_last_selected_track_id(), "0");
  EXPECT_EQ(prefs->get_last_selected_track_timestamp(), 0);
  EXPECT_EQ(prefs->get_user_cancelled_location(), "0,0");
  EXPECT_EQ(prefs->datastore_location(), (data_dir() / "datastore.sq3").string());
  // The section comes into being when a file brings it, not through the defaults.
  EXPECT_THROW(prefs->get_pref("analysis_map", "track_selections"), NoSectionError);

  // The first change writes every section, defaults included.
  prefs->set_pref("setup", "setup_enabled", false);
  prefs->wait_for_saves();
  Json doc = Json::parse(read_all(prefs_path()));
  for (const char* key : {"alerts", "analysis", "dashboard", "dashboard_bar", "general_prefs"}) {
    EXPECT_TRUE(doc.contains(key)) << key;
  }
  EXPECT_EQ(doc["general_prefs"]["preferences"]["export_file_dir"], files);
  EXPECT_EQ(doc["general_prefs"]["setup"]["setup_enabled"], "False");
  EXPECT_FALSE(prefs->get_pref_bool("setup", "setup_enabled", true));
}

TEST_F(VelquistPrefsTest, StoredValuesWinOverDefaultsAndDifferencesAreAnnouncedOnTheGuiThread) {
  // startup_screen repeats its default, so of the four stored options three are announced.
  write_general_prefs({{"preferences", {{"conn_type", "WiFi"}, {"startup_screen", "Home Page"}}},
                       {"setup", {{"setup_enabled", "False"}}},
                       {"analysis_map", {{"track_selections", "a,b"}}}});
  auto prefs = open();
  EXPECT_EQ(prefs->get_pref("preferences", "conn_type"), "WiFi");
  EXPECT_FALSE(prefs->get_pref_bool("setup", "setup_enabled", true));
  EXPECT_EQ(prefs->get_pref_list("analysis_map", "track_selections"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(prefs->get_pref("preferences", "distance_units"), "miles") << "options the file lacks keep defaults";

  // The file is written with sorted keys; events come in the file's order.
  const std::vector<PrefChange> expected{{"analysis_map", "track_selections", "a,b"},
                                         {"preferences", "conn_type", "WiFi"},
                                         {"setup", "setup_enabled", "False"}};
  EXPECT_EQ(changes(), expected) << "only values that differ from their default, in file order";
  // One flag per expected event, so this also fails if the number of recorded flags differs.
  EXPECT_EQ(change_on_gui_, std::vector<bool>(expected.size(), true));

  // A later change reaches the handlers on the thread that made it.
  std::thread setter([&] { prefs->set_pref("preferences", "last_known_device", "/dev/ttyACM0"); });
  // After the join nothing adds to the lists any more, so change_on_gui_ can be read below without
  // the lock.
  setter.join();
  ASSERT_EQ(changes().size(), expected.size() + 1);
  EXPECT_EQ(changes().back(), (PrefChange{"preferences", "last_known_device", "/dev/ttyACM0"}));
  EXPECT_FALSE(change_on_gui_.back());
}

// One stored folder option, and what it must read after the first load's repair.
struct RepairCase {
  // Becomes the suffix of the test's name, so it has to consist of letters and digits.
  const char* name;
  const char* option;
  // What the stored path leads to: a folder that is gone, one that is there, a file in a folder's
  // place, or no path.
  enum Stored { Removed, Existing, RegularFile, Empty } stored;
  bool repaired;
};

// The base fixture is already a GoogleTest test class, so the parameter comes in through the
// interface class.
class FolderRepairTest : public VelquistPrefsTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(FolderRepairTest, RepairsOnlyTheFiveOptionsThatPointNowhere) {
  const RepairCase& c = GetParam();
  std::string stored;
  switch (c.stored) {
    case RepairCase::Removed: {
      // Created and deleted again, which leaves a plain path whose parent exists and whose last
      // step is missing.
      fs::path gone = root() / "removed";
      fs::create_directories(gone);
      fs::remove(gone);
      stored = gone.string();
      break;
    }
    case RepairCase::Existing:
      stored = (root() / "kept").string();
      fs::create_directories(stored);
      break;
    case RepairCase::RegularFile:
      stored = (root() / "a-file").string();
      write_all(stored, "x");
      break;
    // The stored text stays empty, which the repair treats like a folder that is not there.
    case RepairCase::Empty:
      break;
  }
  write_general_prefs({{"preferences", {{c.option, stored}}}});

  // Set up before the store opens, because the repair runs during the first load.
  test::LogCapture log(spdlog::level::info);
  auto prefs = open();
  prefs->wait_for_saves();
  const std::string expected = c.repaired ? user_dir().string() : stored;
  EXPECT_EQ(prefs->get_pref("preferences", c.option), expected);
  EXPECT_TRUE(log.contains("VelquistUserPrefs: Validating preferences"));
  // The old path is quoted in the line, so for DatalogEmpty the brackets are empty.
  const std::string line = "VelquistUserPrefs: Current dir (" + stored + ") for preferences:" + c.option +
                           " does not exist; setting default path " + user_dir().string();
  // Checks both directions: the line is there for a repaired option and absent for one left alone.
  EXPECT_EQ(log.contains(line), c.repaired);
  if (c.repaired) {
    // The last event is the repair; the stored value was announced before validation began.
    EXPECT_EQ(changes().back(), (PrefChange{"preferences", c.option, user_dir().string()}));
    EXPECT_EQ(Json::parse(read_all(prefs_path()))["general_prefs"]["preferences"][c.option], user_dir().string())
        << "the repair is saved";
  }
}

// Export, config, firmware, datalog and video folders are repaired. Image, preset and dbc folders
// keep a path that leads nowhere, and ExportExisting shows that a usable folder is not touched.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderRepairTest,
    ::testing::Values(RepairCase{"ExportRemoved", "export_file_dir", RepairCase::Removed, true},
                      RepairCase{"ConfigRemoved", "config_file_dir", RepairCase::Removed, true},
                      RepairCase{"FirmwareIsAFile", "firmware_dir", RepairCase::RegularFile, true},
                      RepairCase{"DatalogEmpty", "import_datalog_dir", RepairCase::Empty, true},
                      RepairCase{"VideoRemoved", "import_video_dir", RepairCase::Removed, true},
                      RepairCase{"ExportExisting", "export_file_dir", RepairCase::Existing, false},
                      RepairCase{"ImageRemovedStays", "import_image_dir", RepairCase::Removed, false},
                      RepairCase{"PresetRemovedStays", "preset_file_dir", RepairCase::Removed, false},
                      RepairCase{"DbcRemovedStays", "dbc_file_dir", RepairCase::Removed, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VelquistPrefsTest, RepairNeverPointsAtAFolderThatIsNotThere) {
  const std::string removed = (root() / "removed").string();
  write_general_prefs({{"preferences", {{"export_file_dir", removed}}}});

  // A user files folder whose last step is missing is created and used.
  {
    const fs::path missing_docs = root() / "home" / "Documents";
    // Makes just the parent, so that exactly one step is left for the store to create.
    fs::create_directories(missing_docs.parent_path());
    auto prefs = open(missing_docs);
    EXPECT_TRUE(fs::is_directory(missing_docs));
    EXPECT_EQ(prefs->get_pref("preferences", "export_file_dir"), missing_docs.string());
    EXPECT_EQ(prefs->get_pref("preferences", "config_file_dir"), missing_docs.string());
  }
  // Written anew, because the first store may have saved its repaired path over the one that leads
  // nowhere.
  write_general_prefs({{"preferences", {{"export_file_dir", removed}}}});

  // One that cannot be made (its parent is a file) gives way to the data folder, with a warning.
  {
    // "a-file" is a regular file, so no folder can be created beneath it.
    const fs::path blocked = root() / "a-file" / "Documents";
    write_all(blocked.parent_path(), "x");
    test::LogCapture log(spdlog::level::warn);
    auto prefs = open(blocked);
    EXPECT_EQ(prefs->get_pref("preferences", "export_file_dir"), data_dir().string());
    // firmware_dir is not in the file, so its value is the blocked default; that is repaired just
    // like a stored path.
    EXPECT_EQ(prefs->get_pref("preferences", "firmware_dir"), data_dir().string())
        << "defaults that point nowhere are repaired too";
    EXPECT_EQ(prefs->get_pref("preferences", "import_image_dir"), blocked.string()) << "not a repaired option";
    // A lower bound, since more than one option meets the same unusable folder.
    EXPECT_GE(log.count_containing("cannot be used; using the data dir"), 1U);
    EXPECT_FALSE(fs::exists(blocked));
  }
}

TEST_F(VelquistPrefsTest, RepairWithNoUsableFolderLeavesTheOptionAndMissingOptionsGetAQuietDefault) {
  auto prefs = open();
  prefs->init_pref_section("t");
  const std::string removed = (root() / "removed").string();
  prefs->config().set("t", "dir", removed);
  const auto before = changes().size();

  // Takes away the last resort that the test above relies on.
  fs::remove_all(data_dir());
  // Two steps are missing, not one. Just the last step of a path may be created, so this fails,
  // and the check below makes sure that no half of it was left behind.
  prefs->check_set_default_dir("t", "dir", (root() / "nowhere" / "deeper").string());
  EXPECT_EQ(prefs->get_pref("t", "dir"), removed) << "nothing usable: left as it was";
  EXPECT_FALSE(fs::exists(root() / "nowhere"));
  // Needed again for the second half of the test.
  fs::create_directories(data_dir());

  test::LogCapture log(spdlog::level::info);
  // The option has no value at all, unlike "dir" above which had a wrong one: the default is put
  // in place with an info line and without an event.
  prefs->check_set_default_dir("t", "missing", user_dir().string());
  EXPECT_EQ(prefs->get_pref("t", "missing"), user_dir().string());
  EXPECT_TRUE(log.contains("VelquistUserPrefs: setting default dir for t:missing to " + user_dir().string()));
  EXPECT_EQ(changes().size(), before) << "a default put in place raises no event";
}

TEST_F(VelquistPrefsTest, ImportedFoldersAreRepairedToo) {
  auto prefs = open();
  const std::string removed = (root() / "removed").string();
  prefs->import_prefs(Json{{"general_prefs", {{"preferences", {{"import_video_dir", removed}}}}}});
  EXPECT_EQ(prefs->get_pref("preferences", "import_video_dir"), user_dir().string());
  // Two events for one option: the import announces the stored path first, then validation
  // replaces it with the user folder.
  const std::vector<PrefChange> expected{{"preferences", "import_video_dir", removed},
                                         {"preferences", "import_video_dir", user_dir().string()}};
  EXPECT_EQ(changes(), expected);
}

TEST_F(VelquistPrefsTest, AlertRulesPerChannel) {
  auto prefs = open();
  // An unknown channel yields a new, empty collection that carries the channel's name, so callers
  // need no null check; the list of channels below stays empty.
  auto none = prefs->get_alertrules("RPM");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->channel_name, "RPM");
  EXPECT_TRUE(none->alert_rules.empty());
  EXPECT_TRUE(prefs->get_all_alertrules_channels().empty()) << "an asked-for empty collection is not stored";

  auto rules = AlertRuleCollection::from_dict(Json{{"channel", "RPM"}, {"alert_rules", Json::array()}});
  prefs->set_alertrules("RPM", rules);
  prefs->set_alertrules("Speed", std::make_shared<AlertRuleCollection>("Speed"));
  // Compares the pointers, so this is the very object handed in and not an equal copy.
  EXPECT_EQ(prefs->get_alertrules("RPM"), rules) << "the live collection";
  EXPECT_EQ(prefs->get_all_alertrules_channels(), (std::vector<std::string>{"RPM", "Speed"}));

  prefs->delete_alertrules("RPM");
  // Removing a channel that has no rules is no error and leaves the others as they are.
  prefs->delete_alertrules("absent");
  prefs->wait_for_saves();
  EXPECT_EQ(prefs->get_all_alertrules_channels(), (std::vector<std::string>{"Speed"}));
  Json alerts = Json::parse(read_all(prefs_path()))["alerts"];
  // The emptied "RPM" entry is gone from the file, while "Speed" stays even though its rule list
  // is empty.
  EXPECT_EQ(alerts, (Json{{"Speed", {{"alert_rules", Json::array()}, {"channel", "Speed"}}}}));
}

TEST_F(VelquistPrefsTest, TrackChoiceAndCameraAddressesSurviveTheFile) {
  {
    auto prefs = open();
    prefs->set_last_selected_track("a1b2", 1700000000, "45.5,-122.25");
    prefs->set_dashboard_camera_urls({{"0", "/dev/video0"}, {"1", ""}});
    EXPECT_EQ(prefs->get_dashboard_camera_urls(), "{'0': '/dev/video0', '1': ''}");
    // Leaving out the location resets it to "0,0" instead of keeping "45.5,-122.25" from the call
    // before.
    prefs->set_last_selected_track("0", 1700000100);
    EXPECT_EQ(prefs->get_user_cancelled_location(), "0,0") << "the location's default";
    // An address holding quotes must read back unchanged.
    prefs->set_dashboard_camera_urls({{"0", "rtsp://cam/it's \"front\""}, {"1", "/dev/video1"}});
    prefs->wait_for_saves();
  }
  // The first store went out of scope after its save, so what follows was read from the file.
  auto prefs = open();
  EXPECT_EQ(prefs->get_last_selected_track_id(), "0");
  EXPECT_EQ(prefs->get_last_selected_track_timestamp(), 1700000100);
  EXPECT_EQ(parse_camera_urls(prefs->get_dashboard_camera_urls()),
            (CameraUrls{{"0", "rtsp://cam/it's \"front\""}, {"1", "/dev/video1"}}));

  // Set directly in the configuration to get a text that the setter, which was given whole
  // numbers, did not produce. The result is 0 and not 1700000000: the fraction is not cut off, the
  // text as a whole is refused.
  prefs->config().set("track_detection", "last_selected_track_timestamp", "1700000000.5");
  EXPECT_EQ(prefs->get_last_selected_track_timestamp(), 0) << "no whole number: the default";
}

}  // namespace velquist_user_prefs_test
}  // namespace velquist
