// The configuration screen's logic without a window: the tab list and its lazy building, updates in
// place and rebuilds, the Write button's state, Read, Write, Open and Save with the configuration file,
// and the fixed Setup and App Preferences tabs.
#include "views/configuration/lgx/config_view_model.h"

#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/track_catalogue.h"
#include "util/utils.h"
#include "views/configuration/lgx/track_config_view.h"
#include "vantri_api/vantri_api.h"
#include "views/configuration/lgx/config_file.h"
#include "config/config_read.h"
#include "support/test_paths.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace velquist;
using namespace velquist::config_test;

namespace config_view_model_test {

namespace fs = std::filesystem;

class ConfigViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override { config = rich_config(); }

  // The screen as the application builds it, over `config`.
  void make_screen(HostPlatform platform = HostPlatform::Linux) {
    model = std::make_unique<ConfigViewModel>();
    auto recording = std::make_unique<RecordingUi>();
    ui = recording.get();
    init_model(*model, config, temp, std::move(recording), platform);
  }

  int index_of(const QString& title) const { return static_cast<int>(model->tab_titles().indexOf(title)); }
  void show_tab(const QString& title) { model->on_tab_switch(index_of(title)); }
  // Shows the tab and lets its build run.
  BaseConfigView* build(const QString& title) {
    show_tab(title);
    clock.advance(ConfigViewModel::TAB_BUILD_DELAY);
    return model->tab(title)->view();
  }
  std::string prefs(const std::string& option) const {
    return temp.settings->userPrefs().get_pref("preferences", option, "");
  }
  // Opens the file as the chooser's answer and waits until it has been read off the GUI thread and what
  // that gave has been applied or refused.
  void open_file(const std::string& file) { ASSERT_TRUE(config_test::open_file(*model, *ui, file)); }

  test::ScopedFrameClock clock;
  TempSettings temp;
  LgxConfig config;
  std::unique_ptr<ConfigViewModel> model;
  RecordingUi* ui = nullptr;
};

TEST_F(ConfigViewModelTest, FixedTabsFirstCapabilityTabsAfterTheFirstConfiguration) {
  LgxConfig empty;
  config = empty;
  make_screen();
  EXPECT_EQ(model->tab_titles(), (QStringList{"Setup", "App Preferences"}));
  EXPECT_FALSE(model->loaded());
  EXPECT_FALSE(model->button_bar_shown()) << "the Setup tab hides the bar";

  config = rich_config();
  model->on_config_updated(config);
  EXPECT_TRUE(model->loaded());
  EXPECT_EQ(model->tab_titles(),
            (QStringList{"Setup", "App Preferences", "Race Tracks", "GPS", "Race Timing", "Analog Sensors",
                         "Pulse/RPM Sensors", "Digital In/Out", "Accel/Gyro", "Pulse/Analog Out", "CAN Bus",
                         "CAN Mapping", "OBDII", "Automatic Control", "Driver ID", "TPMS", "Wireless", "Telemetry",
                         "Scripting", "Firmware"}));
  EXPECT_TRUE(model->config_views().empty()) << "no tab is built before it is shown";
}

TEST_F(ConfigViewModelTest, ScreenEnteredWithAConfigurationBuildsTheListOnce) {
  make_screen();
  EXPECT_EQ(model->serial(), "0031442");
  EXPECT_FALSE(model->loaded());
  model->on_enter();
  EXPECT_TRUE(model->loaded());
  const int count = static_cast<int>(model->tab_list().size());
  model->on_enter();
  EXPECT_EQ(static_cast<int>(model->tab_list().size()), count);
}

TEST_F(ConfigViewModelTest, TabsAreBuiltOnceAQuarterSecondAfterTheirFirstShowing) {
  make_screen();
  model->on_config_updated(config);
  ConfigTab* tracks = model->tab("Race Tracks");
  show_tab("Race Tracks");
  EXPECT_TRUE(model->button_bar_shown());
  EXPECT_TRUE(tracks->build_scheduled());
  // Showing it again, or switching away and back, does not schedule a second build.
  show_tab("Setup");
  EXPECT_FALSE(model->button_bar_shown());
  show_tab("Race Tracks");
  clock.advance(ConfigViewModel::TAB_BUILD_DELAY - 0.01);
  EXPECT_EQ(tracks->view(), nullptr);
  clock.advance(0.01);
  ASSERT_NE(tracks->view(), nullptr);
  EXPECT_EQ(model->config_views().size(), 1u);
  EXPECT_EQ(clock.pending(), 0u) << "one build only";
  EXPECT_FALSE(model->writeStale()) << "building and filling a tab changes nothing";
  EXPECT_FALSE(config.stale());
}

TEST_F(ConfigViewModelTest, SameLoggerUpdatesInPlaceOtherLoggerOrOpenedFileRebuilds) {
  make_screen();
  model->on_config_updated(config);
  BaseConfigView* built = build("GPS");
  ASSERT_NE(built, nullptr);
  ConfigTab* gps = model->tab("GPS");

  // Same serial: the same tab objects, unvisited tabs still unbuilt.
  model->on_config_updated(config);
  EXPECT_EQ(model->tab("GPS"), gps);
  EXPECT_EQ(gps->view(), built);
  EXPECT_EQ(model->tab("Race Timing")->view(), nullptr);

  // Another logger: new, unbuilt tabs; the tab in view is scheduled again.
  config.versionConfig.serial = "9999";
  model->on_config_updated(config);
  EXPECT_NE(model->tab("GPS"), gps);
  EXPECT_EQ(model->tab("GPS")->view(), nullptr);
  EXPECT_TRUE(model->tab("GPS")->build_scheduled());
  EXPECT_EQ(model->serial(), "9999");

  // The same serial with force_reload (an opened file) rebuilds too.
  ConfigTab* again = model->tab("GPS");
  model->on_config_updated(config, true);
  EXPECT_NE(model->tab("GPS"), again);
}

TEST_F(ConfigViewModelTest, LoginReachesBuiltTabsOnTheNextFrameAndTabsBuiltLater) {
  make_screen();
  model->on_config_updated(config);
  BaseConfigView* analog = build("Analog Sensors");
  ASSERT_NE(analog, nullptr);
  auto api = std::make_shared<vantri::VantriAPI>(vantri::VantriToken{});
  model->set_vantri(api);
  EXPECT_EQ(analog->vantri(), nullptr);
  clock.tick();
  EXPECT_EQ(analog->vantri(), api);
  EXPECT_EQ(build("OBDII")->vantri(), api);
  // A tab asking for the login reaches the application through the screen.
  Spy login(model.get(), &ConfigViewModel::on_login_request);
  emit analog->on_login_request();
  EXPECT_EQ(login.count(), 1);
  model->set_vantri(nullptr);
  clock.tick();
  EXPECT_EQ(analog->vantri(), nullptr);
}

// The application tells the screen whenever its one catalogue changes: the built Race Tracks tab looks
// the logger's tracks up again each time, though the catalogue object is the same.
TEST_F(ConfigViewModelTest, EveryCatalogueChangeReachesTheBuiltTabs) {
  test::TempTrackCatalogue catalogue;
  make_screen();
  model->on_tracks_updated(catalogue.manager.get());
  model->on_config_updated(config);
  auto* tracks = qobject_cast<TrackConfigView*>(build("Race Tracks"));
  ASSERT_NE(tracks, nullptr);
  ASSERT_NE(tracks->automatic_screen(), nullptr) << "the logger detects tracks itself";
  // Each row's catalogue id and the name it shows.
  const auto listed = [&] {
    QStringList out;
    for (const QVariant& r : tracks->automatic_screen()->collection()->rows()) {
      const QVariantMap row = r.toMap();
      out << row["track_id"].toString() + "|" + row["row"].toMap()["name"].toString();
    }
    return out;
  };
  // Every track of the logger's database is listed, those the catalogue lacks by their ids.
  EXPECT_EQ(listed(), (QStringList{"|(Unknown Track) 1451703845", "|(Unknown Track) 1500000000"}));

  // A track the logger holds (short id 1451703845) joins the catalogue: its row shows it.
  catalogue.add(test::TempTrackCatalogue::venue("77", "Ridge Loop", "2016-01-02T03:04:05Z", GeoPoint(45.12, -93.23)));
  model->on_tracks_updated(catalogue.manager.get());
  EXPECT_EQ(listed(), (QStringList{"77|Ridge Loop", "|(Unknown Track) 1500000000"}));
  EXPECT_FALSE(config.stale()) << "looking tracks up is no edit";
}

TEST_F(ConfigViewModelTest, WriteButtonFollowsEditsWritesAndReads) {
  make_screen();
  model->on_config_updated(config);
  Spy read(model.get(), &ConfigViewModel::on_read_config);
  Spy write(model.get(), &ConfigViewModel::on_write_config);
  EXPECT_FALSE(model->writeStale());

  // A tab's edit: a read under way no longer takes the logger's configuration over it.
  const std::uint64_t revision = config.revision();
  config.analogConfig.channels[0].stale = true;
  model->on_config_modified();
  EXPECT_TRUE(model->writeStale());
  EXPECT_NE(config.revision(), revision);
  EXPECT_EQ(ui->helps.count("vq_write_config@config_write_tip_place"), 1);

  // Read after an edit asks; CANCEL keeps everything.
  model->readConfig();
  ASSERT_EQ(ui->confirms.size(), 1u);
  EXPECT_EQ(ui->confirms[0].message, "Configuration Modified  - Continue Loading?");
  ui->confirm_answers[0](false);
  EXPECT_EQ(read.count(), 0);
  EXPECT_TRUE(model->writeStale());

  // OK reads; a read that fails leaves the unsaved edit's Write button.
  model->readConfig();
  ui->confirm_answers[1](true);
  EXPECT_EQ(read.count(), 1);
  EXPECT_FALSE(model->writeStale());
  model->on_config_read_failed();
  EXPECT_TRUE(model->writeStale());

  model->writeConfig();
  EXPECT_EQ(write.count(), 1);
  // The write took the edit (the link clears what it sent).
  config.set_stale(false);
  model->on_config_written(config);
  EXPECT_FALSE(model->writeStale());
  // The tip is asked for when changes wait to be written (the edit, the failed read), never after a Write.
  EXPECT_EQ(ui->helps.count("vq_write_config@config_write_tip_place"), 2);

  // Read with nothing modified asks nothing.
  model->readConfig();
  EXPECT_EQ(ui->confirms.size(), 2u);
  EXPECT_EQ(read.count(), 2);
}

TEST_F(ConfigViewModelTest, WriteAndSaveNeedALoadedConfiguration) {
  config = LgxConfig();
  make_screen();
  Spy write(model.get(), &ConfigViewModel::on_write_config);
  model->writeConfig();
  EXPECT_EQ(write.count(), 0);
  EXPECT_EQ(ui->last_popup(), "Warning|Please load or read a configuration before writing");
  model->saveConfig();
  EXPECT_EQ(ui->last_popup(), "Warning|Please load or read a configuration before saving");
  EXPECT_TRUE(ui->browses.empty());
}

TEST_F(ConfigViewModelTest, SetupButtonsActLikeTheBarAndFirstTimeSetupShowsTheWizard) {
  make_screen();
  Spy read(model.get(), &ConfigViewModel::on_read_config);
  Spy write(model.get(), &ConfigViewModel::on_write_config);
  Spy screen(model.get(), &ConfigViewModel::on_show_main_view);
  emit model->intro()->on_read_config();
  emit model->intro()->on_write_config();
  emit model->intro()->on_open_config();
  emit model->intro()->on_save_config();
  emit model->intro()->on_first_time_setup();
  EXPECT_EQ(read.count(), 1);
  EXPECT_EQ(write.count(), 1);
  ASSERT_EQ(ui->browses.size(), 2u);
  EXPECT_EQ(ui->browses[0].title, "Load configuration");
  EXPECT_EQ(ui->browses[0].mode, FileChooserMode::Open);
  EXPECT_EQ(ui->browses[1].title, "Save configuration");
  EXPECT_EQ(ui->browses[1].mode, FileChooserMode::Save);
  EXPECT_EQ(ui->browses[1].filters.front().patterns, QStringList{"*.lgx"});
  ASSERT_EQ(screen.count(), 1);
  EXPECT_EQ(screen[0][0].toString(), "setup");
}

TEST_F(ConfigViewModelTest, OpenAsksWhileModifiedAndStartsInTheLastFolder) {
  make_screen();
  temp.settings->userPrefs().set_pref("preferences", "config_file_dir", temp.path(""));
  model->on_config_modified();
  model->openConfig();
  ASSERT_EQ(ui->confirms.size(), 1u);
  EXPECT_EQ(ui->confirms[0].message, "Configuration Modified  - Open Configuration?");
  EXPECT_TRUE(ui->browses.empty());
  ui->confirm_answers[0](true);
  ASSERT_EQ(ui->browses.size(), 1u);
  EXPECT_EQ(ui->browses[0].path.toStdString(), temp.path(""));
}

TEST_F(ConfigViewModelTest, SaveSanitisesTheNameAndAsksBeforeReplacingThatFile) {
  make_screen();
  const std::string folder = temp.path("configs");
  fs::create_directories(folder);

  model->save({QString::fromStdString(folder + "/My Track Day")});
  const std::string written = folder + "/My_Track_Day.lgx";
  ASSERT_TRUE(fs::exists(written)) << ui->last_popup().toStdString();
  EXPECT_EQ(ui->last_popup().toStdString(), "Success|File saved in " + written);
  EXPECT_EQ(prefs("config_file_dir"), folder);

  // The same name again: the final file exists, so it asks, even though "My Track Day" does not exist.
  model->save({QString::fromStdString(folder + "/My Track Day")}, true);
  ASSERT_EQ(ui->confirms.size(), 1u);
  EXPECT_EQ(ui->confirms[0].message, "File Exists - overwrite?");

  // The platform chooser asked about exactly that path: no second question.
  model->save({QString::fromStdString(written)}, true);
  EXPECT_EQ(ui->confirms.size(), 1u);

  // The built-in browser did not ask: the existing file is not replaced without an answer.
  std::ofstream(written) << "keep";
  model->save({QString::fromStdString(written)}, false);
  ASSERT_EQ(ui->confirms.size(), 2u);
  EXPECT_EQ(json::read_file(written), "keep");
  ui->confirm_answers[1](true);
  EXPECT_NE(json::read_file(written), "keep");

  // An extension in other letters is not doubled.
  model->save({QString::fromStdString(folder + "/road.LGX")});
  EXPECT_TRUE(fs::exists(folder + "/road.LGX"));
  EXPECT_FALSE(fs::exists(folder + "/road.LGX.lgx"));
}

TEST_F(ConfigViewModelTest, SaveFailuresShowErrorsAndKeepTheOldFile) {
  make_screen();
  model->save({});
  EXPECT_EQ(ui->last_popup(), "Error|Error saving config, please select a different location");
  model->save({""});
  EXPECT_EQ(ui->last_popup(), "Error|Error saving config, please select a different location");

  // A target that cannot be replaced (a folder of that name): the error is shown, nothing claims
  // success, what was there stays and no temporary file is left behind.
  const std::string folder = temp.path("busy");
  const std::string target = folder + "/old.lgx";
  fs::create_directories(target);
  std::ofstream(target + "/inner") << "old";
  model->save({QString::fromStdString(target)}, true);
  EXPECT_TRUE(ui->last_popup().startsWith("Error Saving|Failed to save:\n\n")) << ui->last_popup().toStdString();
  EXPECT_EQ(json::read_file(target + "/inner"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(ConfigViewModelTest, SavedFileOpenedAgainReproducesConfigurationAndPreferences) {
  make_screen();
  model->on_config_updated(config);
  config.analogConfig.channels[2].name = "Oil Temp";
  temp.settings->userPrefs().set_pref("preferences", "startup_screen", "Dashboard");
  const std::string folder = temp.path("").substr(0, temp.path("").size() - 1);
  temp.settings->userPrefs().set_pref("preferences", "config_file_dir", folder);
  const std::string file = temp.path("trip.lgx");
  model->save({QString::fromStdString(file)});
  ASSERT_TRUE(fs::exists(file));
  const Json saved = json::parse_lenient(json::read_file(file));
  EXPECT_EQ(saved.at("lgxCfg").at("ver").count("serial"), 0u) << "the file carries no serial number";
  EXPECT_EQ(json::sorted(saved.at("app_prefs")), json::sorted(temp.settings->userPrefs().export_prefs()));

  // Another logger's configuration and other preferences in memory, then the file is opened.
  LgxConfig before = config;
  config = minimal_config();
  model->on_config_updated(config);
  temp.settings->userPrefs().set_pref("preferences", "startup_screen", "Home Page");
  ConfigTab* old_tab = model->tab("Race Tracks");
  Spy loaded(model.get(), &ConfigViewModel::on_load_config);
  open_file(file);
  ASSERT_EQ(loaded.count(), 1) << ui->last_popup().toStdString();

  Json expected = before.toJson();
  Json got = config.toJson();
  EXPECT_EQ(got, expected);
  EXPECT_EQ(config.versionConfig.serial, "0002211") << "the serial number stays the connected logger's";
  EXPECT_EQ(prefs("startup_screen"), "Dashboard");
  EXPECT_EQ(prefs("config_file_dir"), folder);
  // Every section is stale, the tabs are new, the Write button pulses.
  EXPECT_TRUE(config.analogConfig.stale());
  EXPECT_TRUE(config.trackDb.stale);
  EXPECT_TRUE(config.wifi_config.stale);
  EXPECT_TRUE(config.camera_control_config.stale);
  EXPECT_NE(model->tab("Race Tracks"), old_tab);
  EXPECT_TRUE(model->writeStale());
}

TEST_F(ConfigViewModelTest, OpenRejectsWithoutApplyingAnything) {
  make_screen();
  model->on_config_updated(config);
  const Json before = config.toJson();

  model->load({});
  EXPECT_EQ(ui->last_popup(), "Error Loading|No config file selected");
  for (const char* name : {"road.json", "road.txt", "road"}) {
    model->load({QString::fromStdString(temp.path(name))});
    EXPECT_EQ(ui->toasts.back(), "Please select a .lgx file") << name;
  }
  EXPECT_EQ(ui->toasts.size(), 3u);

  struct Case {
    const char* name;
    std::string text;
    const char* error;  // part of the message shown
  } cases[] = {
      {"missing.lgx", "", "cannot read"},
      {"broken.lgx", R"({"lgxCfg": {"wifiCfg": {"client": {"password": "hunter22")", "not valid JSON (at byte"},
      {"list.lgx", "[1, 2]", "no JSON object"},
      // Nested far too deep to be a configuration (building it would run the stack out).
      {"deep.lgx",
       std::string(R"({"lgxCfg": {"scriptCfg": )") + std::string(200000, '[') + std::string(200000, ']') +
           R"(, "gpsCfg": {"sr": 5}}})",
       "not valid JSON (at byte"},
      // A good section, then a bad one: nothing is applied, the good section included.
      {"half.lgx", R"({"lgxCfg": {"gpsCfg": {"sr": 5}, "analogCfg": {"0": {"sr": "fast"}}}})", "analogCfg"},
      {"prefs.lgx", R"({"lgxCfg": {"gpsCfg": {"sr": 5}}, "app_prefs": {"general_prefs": []}})", "general_prefs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) != "missing.lgx") std::ofstream(temp.path(c.name)) << c.text;
    ui->popups.clear();
    Spy loaded(model.get(), &ConfigViewModel::on_load_config);
    open_file(temp.path(c.name));
    ASSERT_EQ(ui->popups.size(), 1u);
    EXPECT_EQ(ui->popups[0].title, "Error Loading");
    EXPECT_TRUE(ui->popups[0].message.startsWith("Failed to Load Configuration:\n\n"));
    EXPECT_TRUE(ui->popups[0].message.contains(c.error)) << ui->popups[0].message.toStdString();
    EXPECT_FALSE(ui->popups[0].message.contains("hunter22"));
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(config.toJson(), before);
    EXPECT_FALSE(config.stale());
    EXPECT_FALSE(model->writeStale());
  }
  // The folder was remembered all the same.
  EXPECT_FALSE(prefs("config_file_dir").empty());
}

// A file far larger than any configuration is refused before it is read, and one with more channels than any
// logger holds before they are built; both are read off the GUI thread behind a progress dialog.
TEST_F(ConfigViewModelTest, OpenRefusesWhatNoLoggerHoldsOffTheGuiThread) {
  make_screen();
  model->on_config_updated(config);
  const Json before = config.toJson();
  const std::string huge = temp.path("huge.lgx");
  std::ofstream(huge) << "{";
  fs::resize_file(huge, MAX_CONFIG_FILE_BYTES + 1);
  const std::string crowded = temp.path("crowded.lgx");
  Json doc = config_file_document(config, Json::object());
  doc["lgxCfg"]["canChanCfg"]["chans"] = Json(std::vector<Json>(cfgread::MAX_LIST_ENTRIES + 1, Json::object()));
  std::ofstream(crowded) << json::to_file(doc);
  for (const auto& [file, error] : {std::pair{huge, "the file is larger than 16 MiB"},
                                    std::pair{crowded, "more than any logger holds"}}) {
    SCOPED_TRACE(file);
    ui->popups.clear();
    open_file(file);
    EXPECT_EQ(ui->progresses.back()->title, "Loading configuration");
    EXPECT_EQ(ui->progresses.back()->message, "Reading " + QFileInfo(QString::fromStdString(file)).fileName());
    ASSERT_EQ(ui->popups.size(), 1u);
    EXPECT_TRUE(ui->popups[0].message.contains(error)) << ui->popups[0].message.toStdString();
    EXPECT_EQ(config.toJson(), before);
    EXPECT_FALSE(model->writeStale());
  }
}

TEST_F(ConfigViewModelTest, AcceptsTheExtensionInAnyLetterCase) {
  make_screen();
  const std::string file = temp.path("road.LGX");
  std::ofstream(file) << json::to_file(config_file_document(config, Json::object()));
  Spy loaded(model.get(), &ConfigViewModel::on_load_config);
  open_file(file);
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_TRUE(ui->toasts.isEmpty());
}

TEST_F(ConfigViewModelTest, AnOpenedFileNeverSwitchesTheAppTelemetryOn) {
  make_screen();
  auto& user_prefs = temp.settings->userPrefs();
  auto file_with = [&](const char* value) {
    Json prefs = user_prefs.export_prefs();
    prefs["general_prefs"]["preferences"]["send_telemetry"] = value;
    prefs["general_prefs"]["preferences"]["startup_screen"] = "Analysis";
    const std::string file = temp.path(std::string("telemetry_") + value + ".lgx");
    std::ofstream(file) << json::to_file(config_file_document(config, prefs));
    return file;
  };
  std::vector<std::string> changes;
  user_prefs.bind_on_pref_change([&](const std::string&, const std::string& option, const std::string& value) {
    changes.push_back(option + "=" + value);
  });

  user_prefs.set_pref("preferences", "send_telemetry", "0");
  open_file(file_with("1"));
  EXPECT_EQ(prefs("send_telemetry"), "0");
  EXPECT_EQ(prefs("startup_screen"), "Analysis") << "the rest of the preferences are applied";

  // A file may switch it off.
  user_prefs.set_pref("preferences", "send_telemetry", "1");
  changes.clear();
  open_file(file_with("0"));
  EXPECT_EQ(prefs("send_telemetry"), "0");
  EXPECT_NE(std::find(changes.begin(), changes.end(), "send_telemetry=0"), changes.end());
}

// A file made on another machine sets the preferences a user shares (screens, units, dashboard behaviour), but
// none of this machine's own: the link's device and connection type, the folders, the cameras' addresses,
// and whether the setup wizard is done here (a file saved before its wizard ran would bring it back).
TEST_F(ConfigViewModelTest, AnOpenedFileSetsNoneOfThisMachinesConnectionSettings) {
  struct Case {
    const char* section;
    const char* option;
    const char* in_file;
    bool applied;
  };
  const Case cases[] = {
      {"preferences", "last_known_device", "/dev/null", false},
      {"preferences", "conn_type", "WiFi", false},
      {"preferences", "firmware_dir", "/elsewhere/firmware", false},
      {"preferences", "import_datalog_dir", "/elsewhere/logs", false},
      {"preferences", "preset_file_dir", "/elsewhere/presets", false},
      {"preferences", "import_font_dir", "/elsewhere/fonts", false},
      {"dashboard_preferences", "camera_preferences", "{'0': 'rtsp://admin:secret@10.0.0.9/live', '1': ''}", false},
      {"setup", "setup_enabled", "True", false},
      {"preferences", "startup_screen", "Analysis", true},
      {"preferences", "distance_units", "km", true},
      {"dashboard_preferences", "pitstoptimer_trigger_speed", "7", true},
      {"track_detection", "last_selected_track_id", "42", true},
  };
  make_screen();
  auto& user_prefs = temp.settings->userPrefs();
  user_prefs.set_pref("preferences", "last_known_device", "/dev/ttyACM0");
  user_prefs.set_pref("setup", "setup_enabled", "False");
  Json prefs = user_prefs.export_prefs();
  std::map<std::string, std::string> before;  // by section/option
  auto key = [](const Case& c) { return std::string(c.section) + "/" + c.option; };
  for (const Case& c : cases) {
    before[key(c)] = user_prefs.get_pref(c.section, c.option, "");
    prefs["general_prefs"][c.section][c.option] = c.in_file;
  }
  const std::string file = temp.path("shared.lgx");
  std::ofstream(file) << json::to_file(config_file_document(config, prefs));
  open_file(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(key(c));
    EXPECT_EQ(user_prefs.get_pref(c.section, c.option, ""), c.applied ? std::string(c.in_file) : before[key(c)]);
  }
}

TEST_F(ConfigViewModelTest, AppPreferencesTabSavesAndPassesChangesOn) {
  make_screen();
  PreferencesConfigView* prefs_tab = model->preferences();
  ASSERT_NE(prefs_tab, nullptr);
  Spy changes(model.get(), &ConfigViewModel::on_pref_change);
  SettingsPanelModel* panel = prefs_tab->panel();
  int row = -1;
  for (int i = 0; i < panel->row_count(); ++i) {
    if (panel->items()[i].toMap()["key"] == "send_telemetry") row = i;
  }
  ASSERT_GE(row, 0);
  ASSERT_TRUE(panel->set_value(row, true));
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0], (QVariantList{"preferences", "send_telemetry", "1"}));
  EXPECT_EQ(ui->helps.filter("send_app_telemetry_help").size(), 1);
  // Saved to the preferences file.
  temp.settings->userPrefs().wait_for_saves();
  const Json file = json::parse_lenient(json::read_file(temp.settings->userPrefs().prefs_file()));
  EXPECT_EQ(file["general_prefs"]["preferences"]["send_telemetry"], "1");
  // The same value again changes nothing.
  panel->set_value(row, true);
  EXPECT_EQ(changes.count(), 1);
}

// Preferences whose validation fails on demand: an opened file's preferences then fail to apply after
// its configuration was applied.
class FailingPrefs : public VelquistUserPrefs {
 public:
  FailingPrefs(Key key, std::string data_dir, std::string user_files_dir)
      : VelquistUserPrefs(key, std::move(data_dir), std::move(user_files_dir)) {}
  bool fail = false;

 protected:
  void validate_prefs() override {
    if (fail) throw std::runtime_error("preferences could not be applied");
    VelquistUserPrefs::validate_prefs();
  }
};

TEST(ConfigViewModelOpen, ApplyingThatFailsPartWayShowsWhatIsInMemory) {
  test::ScopedFrameClock clock;
  std::shared_ptr<FailingPrefs> prefs;
  TempSettings temp([&](const std::string& data, const std::string& files) {
    prefs = UserPrefs::make<FailingPrefs>(data, files);
    return prefs;
  });
  LgxConfig config = rich_config();
  const std::string file = temp.path("other.lgx");
  LgxConfig other = config;
  other.gpsConfig.sampleRate = 5;
  std::ofstream(file) << config_file_text(other, temp.settings->userPrefs().export_prefs());

  ConfigViewModel model;
  auto recording = std::make_unique<RecordingUi>();
  RecordingUi* ui = recording.get();
  ConfigViewContext context;
  context.vq_config = &config;
  context.settings = temp.settings.get();
  context.base_dir = VELQUIST_SOURCE_DIR;
  model.init(std::move(context), std::move(recording));
  model.on_config_updated(config);
  ConfigTab* gps = model.tab("GPS");
  Spy loaded(&model, &ConfigViewModel::on_load_config);

  prefs->fail = true;
  ASSERT_TRUE(open_file(model, *ui, file));
  prefs->fail = false;
  EXPECT_EQ(ui->last_popup(), "Error Loading|Failed to Load Configuration:\n\npreferences could not be applied");
  // The configuration was applied: it is shown, and all of it is what the next Write sends.
  EXPECT_EQ(config.gpsConfig.sampleRate, 5);
  EXPECT_TRUE(config.gpsConfig.stale());
  EXPECT_TRUE(config.analogConfig.stale());
  EXPECT_NE(model.tab("GPS"), gps);
  EXPECT_TRUE(model.writeStale());
  EXPECT_EQ(loaded.count(), 1);
}

TEST(AppPreferencesFiles, EachPlatformJoinsItsFilesInOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(PreferencesConfigView::settings_files(HostPlatform::IOS), (V{"settings.json"}));
  EXPECT_EQ(PreferencesConfigView::settings_files(HostPlatform::Android),
            (V{"settings.json", "android_settings.json", "fullscreen_settings.json"}));
  for (HostPlatform p : {HostPlatform::Linux, HostPlatform::MacOS, HostPlatform::Windows}) {
    EXPECT_EQ(PreferencesConfigView::settings_files(p),
              (V{"settings.json", "desktop_settings.json", "fullscreen_settings.json"}));
  }
}

TEST(AppPreferencesFiles, AMissingFileLeavesTheOthersShown) {
  TempSettings temp;
  const fs::path base = temp.path("install");
  fs::create_directories(base / "resource" / "settings");
  fs::copy_file(fs::path(VELQUIST_SOURCE_DIR) / "resource/settings/settings.json",
                base / "resource/settings/settings.json");
  fs::copy_file(fs::path(VELQUIST_SOURCE_DIR) / "resource/settings/fullscreen_settings.json",
                base / "resource/settings/fullscreen_settings.json");
  PreferencesConfigView tab(temp.settings->userPrefs(), base.string(), HostPlatform::Linux);
  const Json general = SettingsPanelModel::read_items(base / "resource/settings/settings.json");
  EXPECT_EQ(tab.panel()->row_count(), static_cast<int>(general.size()) + 1);
  EXPECT_EQ(tab.panel()->items().back().toMap()["key"], "full_screen_mode");
}

}  // namespace config_view_model_test
