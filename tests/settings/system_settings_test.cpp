/*
 * Exercises the object that builds the channel registry, the runtime channels and the preference
 * store from a data folder, a base folder, an optional store factory and a set of platform
 * folders. The fixture gives each test its own temporary tree, and build() puts the object
 * together on it. The preference file is read on a worker thread, so tests that check loaded
 * values wait for first_load_finished() first, and ProbePrefs can hold that worker at a gate to
 * show what is served before. One test builds twice on the same folder to read saved values back.
 */
#include "settings/system_settings.h"

#include "settings/settings_listener.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "util/sync.h"

#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace velquist {
namespace system_settings_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kFirstLoadWait = 10s;
// The wait at the gate is bounded, so a gate that is not opened delays the worker but does not
// hold it for ever.
constexpr double kGateWaitSeconds = 60.0;

// Records where and from what the store was made, and lets a test hold the load worker back.
class ProbePrefs : public VelquistUserPrefs {
 public:
  ProbePrefs(Key key, std::string data_dir, std::string user_files_dir)
      : VelquistUserPrefs(key, std::move(data_dir), std::move(user_files_dir)) {}

  // Static, because the worker may reach the read before the test has a pointer to the store; it
  // has to be set before the settings are built. The pointer does not own the event, and null
  // means the read goes ahead at once.
  static inline ThreadEvent* read_gate = nullptr;
  // Written on the worker and read on the test thread, hence atomic; mutable because the read that
  // fills it is const. A default id means that no read has begun.
  mutable std::atomic<std::thread::id> reader_thread{};

 protected:
  // The thread is noted before the wait at the gate, then the base class does the real read.
  std::string read_prefs_file() const override {
    reader_thread = std::this_thread::get_id();
    if (read_gate) read_gate->wait(kGateWaitSeconds);
    return VelquistUserPrefs::read_prefs_file();
  }
};

class SystemSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    fs::create_directories(data_dir());
    fs::create_directories(home() / "Documents");
  }
  // The gate is a local of the test body, so the static pointer must not outlive the test and
  // reach the next one.
  void TearDown() override { ProbePrefs::read_gate = nullptr; }

  fs::path root() const { return fs::path(dir_.path().toStdString()); }
  fs::path data_dir() const { return root() / "data"; }
  fs::path home() const { return root() / "home"; }

  // The home lies inside the temporary tree, which keeps the tests out of the real user's folders.
  // The last two members are the callables for the Android folders and stay empty here.
  PlatformFolders desktop() const { return PlatformFolders{HostPlatform::Linux, home().string(), {}, {}}; }

  // An empty factory leaves the choice of the store to SystemSettings.
  std::unique_ptr<SystemSettings> build(SystemSettings::PrefsFactory factory = {}) {
    return std::make_unique<SystemSettings>(data_dir().string(), VELQUIST_SOURCE_DIR, std::move(factory), desktop());
  }

  // Deleted with the fixture, after the locals of the test body, so settings built there are gone
  // before their folder is.
  QTemporaryDir dir_;
};

TEST_F(SystemSettingsTest, BuildsTheOneChannelRegistryAndHandsItToTheRuntimeChannels) {
  // A registry built earlier elsewhere must not stay the process-wide one.
  SystemChannels earlier(VELQUIST_SOURCE_DIR);
  SystemChannels::set_instance(&earlier);

  auto settings = build();
  // Addresses are compared, since two registries read from the same base folder would have equal
  // contents.
  EXPECT_EQ(&SystemChannels::get_instance(), &settings->systemChannels());
  EXPECT_EQ(&settings->runtimeChannels().system_channels(), &settings->systemChannels());
  EXPECT_FALSE(settings->systemChannels().channel_names()->empty());
  EXPECT_EQ(settings->base_dir(), VELQUIST_SOURCE_DIR);
  EXPECT_EQ(settings->data_dir(), data_dir().string());

  settings.reset();
  // The destroyed registry is never handed out afterwards.
  EXPECT_FALSE(SystemChannels::get_instance().channel_names()->empty());
}

TEST_F(SystemSettingsTest, MissingChannelFileStopsTheBuild) {
  test::LogCapture log;
  // The base folder is the bare temporary root, which holds no channel file.
  EXPECT_ANY_THROW(SystemSettings(data_dir().string(), root().string(), {}, desktop()));
}

TEST_F(SystemSettingsTest, PreferencesServeDefaultsAtOnceAndLoadTheFileOnAWorker) {
  // WiFi differs from the default USB, so the value shows whether the file has been read.
  std::ofstream(data_dir() / "prefs.json") << R"({"general_prefs": {"preferences": {"conn_type": "WiFi"}}})";
  ThreadEvent gate;
  ProbePrefs::read_gate = &gate;

  std::string made_with_data, made_with_files;
  auto settings = build([&](const std::string& d, const std::string& f) {
    made_with_data = d;
    made_with_files = f;
    return UserPrefs::make<ProbePrefs>(d, f);
  });
  auto& prefs = settings->userPrefs();
  std::vector<PrefChange> seen;
  // Bound while the worker is still held at the gate, so the change made by the load cannot be
  // missed.
  prefs.bind_on_pref_change([&](const std::string& s, const std::string& o, const std::string& v) {
    seen.push_back({s, o, v});
  });

  EXPECT_EQ(made_with_data, data_dir().string());
  EXPECT_EQ(made_with_files, (home() / "Documents").string());
  // The constructor returned while the worker still holds the file back: the defaults serve.
  EXPECT_EQ(prefs.get_pref("preferences", "conn_type"), "USB");
  EXPECT_FALSE(prefs.first_load_finished());

  gate.set();
  ASSERT_TRUE(test::wait_until([&] { return prefs.first_load_finished(); }, kFirstLoadWait, "first load"));
  // The reference cast throws if the store is not the one that the factory made.
  auto& probe = dynamic_cast<ProbePrefs&>(prefs);
  EXPECT_NE(probe.reader_thread.load(), std::thread::id{});
  EXPECT_NE(probe.reader_thread.load(), std::this_thread::get_id());
  EXPECT_EQ(prefs.get_pref("preferences", "conn_type"), "WiFi");
  EXPECT_EQ(seen, (std::vector<PrefChange>{{"preferences", "conn_type", "WiFi"}}));
  // The file does not name this option, so it keeps its default, the user files folder handed to
  // the factory.
  EXPECT_EQ(prefs.get_pref("preferences", "export_file_dir"), (home() / "Documents").string());
}

TEST_F(SystemSettingsTest, WithoutAFactoryTheApplicationStoreIsMade) {
  auto settings = build();
  test::wait_until([&] { return settings->userPrefs().first_load_finished(); }, kFirstLoadWait, "first load");
  EXPECT_EQ(settings->userPrefs().get_pref("setup", "setup_enabled"), "1");
  EXPECT_EQ(settings->userPrefs().data_dir(), data_dir().string());
  EXPECT_EQ(settings->userPrefsPtr().get(), &settings->userPrefs());
}

// On Android the data go to the files folder and the user files to "velquist" under the storage
// root: "/sdcard" gives "/sdcard/velquist". With both Android folders empty, each falls back to
// the data folder passed to the constructor.
TEST_F(SystemSettingsTest, FoldersFollowThePlatform) {
  struct Case {
    HostPlatform platform;
    std::string files_dir;    // the Android external files folder, "" when the platform has none
    std::string storage_dir;  // the Android external storage root
    std::string data;
    std::string user_files;
  };
  const std::string h = home().string();
  const std::string docs = (home() / "Documents").string();
  const std::string d = data_dir().string();
  const std::vector<Case> cases{
      {HostPlatform::Linux, "", "", d, docs},
      {HostPlatform::MacOS, "", "", d, docs},
      {HostPlatform::IOS, "", "", d, docs},
      // Inside the user's own home folder, not in the folder that holds every user's home.
      {HostPlatform::Windows, "", "", d, docs},
      {HostPlatform::Android, "/sdcard/Android/data/app/files", "/sdcard", "/sdcard/Android/data/app/files",
       "/sdcard/velquist"},
      {HostPlatform::Android, "", "", d, d},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.platform));
    PlatformFolders folders{c.platform, h, [&] { return c.files_dir; }, [&] { return c.storage_dir; }};
    std::string made_with_data, made_with_files;
    SystemSettings settings(d, VELQUIST_SOURCE_DIR,
                            [&](const std::string& data, const std::string& files) {
                              made_with_data = data;
                              made_with_files = files;
                              return VelquistUserPrefs::create_instance(d, docs);  // stays in the test's folders
                            },
                            folders);
    EXPECT_EQ(settings.get_default_data_dir(), c.data);
    EXPECT_EQ(settings.get_default_user_files_dir(), c.user_files);
    // This folder stays the documents folder on every row, the Android ones included.
    EXPECT_EQ(settings.get_default_desktop_config_dir(), docs);
    EXPECT_EQ(made_with_data, c.data);
    EXPECT_EQ(made_with_files, c.user_files);
  }
}

// User files go to the desktop's documents folder under the name it has in the user's language; no
// "Documents" folder is made beside it.
TEST_F(SystemSettingsTest, UserFilesGoToTheDesktopsDocumentsFolderWhateverItsName) {
  // SetUp made this folder. It has to go first, or the last check could not tell whether the
  // settings created it.
  fs::remove(home() / "Documents");
  fs::create_directories(home() / "Dokumente");
  fs::create_directories(root() / "config");
  std::ofstream(root() / "config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  test::ScopedEnv env;
  env.set("HOME", home().string());
  env.set("XDG_CONFIG_HOME", (root() / "config").string());

  // Must come after the two variables are set, because the documents folder is found through them.
  const PlatformFolders folders = PlatformFolders::current();
  EXPECT_EQ(folders.documents_dir, (home() / "Dokumente").string());
  SystemSettings settings(data_dir().string(), VELQUIST_SOURCE_DIR, {}, folders);
  ASSERT_TRUE(test::wait_until([&] { return settings.userPrefs().first_load_finished(); }, kFirstLoadWait, "first load"));
  EXPECT_EQ(settings.get_default_user_files_dir(), (home() / "Dokumente").string());
  EXPECT_EQ(settings.userPrefs().get_pref("preferences", "export_file_dir"), (home() / "Dokumente").string());
  // Checked after the first load, so a folder made by the constructor or by that load would show
  // up.
  EXPECT_FALSE(fs::exists(home() / "Documents"));
}

TEST_F(SystemSettingsTest, TheLoggerLinkStoresItsDeviceThroughTheSettings) {
  auto settings = build();
  auto& prefs = settings->userPrefs();
  ASSERT_TRUE(test::wait_until([&] { return prefs.first_load_finished(); }, kFirstLoadWait, "first load"));
  LinkSettings& link = *settings;
  EXPECT_EQ(link.last_known_device(), "");
  EXPECT_EQ(link.conn_type(), "USB");

  std::thread::id announced_on;
  prefs.bind_on_pref_change([&](const std::string&, const std::string& option, const std::string&) {
    if (option == "last_known_device") announced_on = std::this_thread::get_id();
  });
  std::thread search([&] { link.set_last_known_device("/dev/ttyACM1"); });
  const std::thread::id search_id = search.get_id();
  // The join orders the callback's write to announced_on before the read below, so a plain
  // variable is enough. It also means that the announcement has to happen inside
  // set_last_known_device() and not later.
  search.join();
  EXPECT_EQ(announced_on, search_id) << "announced on the search thread";
  link.set_conn_type("WiFi");
  // The second store reads what the first one wrote, so the saves must be finished before the
  // settings are destroyed and built again.
  prefs.wait_for_saves();

  // From here prefs and link refer to a destroyed object; the remaining checks go through the new
  // one.
  settings.reset();
  auto again = build();
  ASSERT_TRUE(test::wait_until([&] { return again->userPrefs().first_load_finished(); }, kFirstLoadWait, "reload"));
  EXPECT_EQ(again->last_known_device(), "/dev/ttyACM1");
  EXPECT_EQ(again->conn_type(), "WiFi");
}

TEST_F(SystemSettingsTest, AppConfigKeepsTheUserFolder) {
  // Before the settings start their preference threads: the capture changes spdlog's sink list.
  test::LogCapture log(spdlog::level::info);
  auto settings = build();
  EXPECT_EQ(settings->appConfig().userDir(), ".");
  settings->appConfig().setUserDir("/home/driver/.velquist");
  EXPECT_EQ(settings->appConfig().userDir(), "/home/driver/.velquist");
  EXPECT_TRUE(log.contains("AppConfig: using user storage directory: /home/driver/.velquist"));
}

// A widget of the dashboard that reacts to changed preferences.
class PitTimerProbe : public QObject, public SettingsListener {
  Q_OBJECT
  Q_INTERFACES(velquist::SettingsListener)
 public:
  using QObject::QObject;
  void user_preferences_updated(VelquistUserPrefs& prefs) override {
    // The fallback -1 and the initial 0 keep the outcomes apart: 0 means not called, -1 means no
    // value was found, 40 means the changed store was read.
    exit_speed = prefs.get_pref_int("dashboard_preferences", "pitstoptimer_exit_speed", -1);
  }
  long long exit_speed = 0;
};

TEST_F(SystemSettingsTest, SettingsListenersAreFoundByClassAndReadTheChangedStore) {
  auto settings = build();
  test::wait_until([&] { return settings->userPrefs().first_load_finished(); }, kFirstLoadWait, "first load");
  settings->userPrefs().set_pref("dashboard_preferences", "pitstoptimer_exit_speed", 40);

  QObject root;
  auto* listener = new PitTimerProbe(&root);
  // A plain child without the interface: qobject_cast gives null for it, so of two children only
  // one is told. The root object owns and deletes both.
  new QObject(&root);
  int told = 0;
  for (QObject* child : root.children()) {
    if (auto* l = qobject_cast<SettingsListener*>(child)) {
      l->user_preferences_updated(settings->userPrefs());
      ++told;
    }
  }
  EXPECT_EQ(told, 1);
  EXPECT_EQ(listener->exit_speed, 40);
}

}  // namespace system_settings_test
}  // namespace velquist

#include "system_settings_test.moc"
