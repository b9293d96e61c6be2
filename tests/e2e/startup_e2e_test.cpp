// The program's start as a user meets it, run as a process: --help and --version without a window, starts
// that cannot go on (no display, a data folder that cannot be made, unreadable files of the program), one
// program per data folder, a data folder the user may only read, and an installed tree started from
// elsewhere by another user.
#include "analysis/analysis_screen_model.h"
#include "presets/preset_manager.h"
#include "tracks/track_manager.h"
#include "settings/user_prefs.h"
#include "support/app_process.h"
#include "support/german_messages.h"
#include "support/test_paths.h"
#include "util/folder_lock.h"
#include "views/app/data_folder_notice.h"
#include "views/app/second_start.h"

#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velquist::test;

namespace startup_e2e_test {

namespace fs = std::filesystem;

// No window system to open a window on: no display variable, no Wayland socket, no platform named.
void without_display(AppProcess& app) {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) app.set_env(name, std::nullopt);
}

// As the administrator, whom no permission stops, the user to run the program as instead: the
// unprivileged user nobody (the test skips where there is none). No value for any other user.
std::optional<std::pair<unsigned, unsigned>> another_user() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return std::nullopt;
  return std::make_pair(unsigned(nobody->pw_uid), unsigned(nobody->pw_gid));
}

std::string last_line(AppProcess& app) {
  const auto lines = app.lines();
  return lines.empty() ? "" : lines.back();
}

// --help and --version answer without a window and without a display, and end at once with status 0.
TEST(StartupE2E, HelpAndVersionAnswerWithoutAWindow) {
  struct Case {
    QStringList args;
    std::vector<std::string> says;
  };
  const std::vector<Case> cases{
      {{"--help"}, {"Usage: velquist [options]", "--port <device>", "--conn_type <usb|wifi|bt>", "--size <WIDTHxHEIGHT>",
                    "--telemetryhost <host>", "--fps <1|0>", "--version"}},
      {{"-h"}, {"--port <device>"}},
      {{"--version"}, {"velquist 2.18.0"}},
      {{"--port", "/dev/ttyACM0", "-v"}, {"velquist 2.18.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    AppProcess app;
    without_display(app);
    ASSERT_TRUE(app.start(c.args));
    ASSERT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();
    for (const auto& text : c.says) EXPECT_NE(app.output().find(text), std::string::npos) << text << "\n" << app.output();
    EXPECT_EQ(app.count_lines("VelquistApp:"), 0u) << "nothing started";
    EXPECT_FALSE(fs::exists(app.home().toStdString() + "/data/Tavrin")) << "no data folder made";
  }
}

// A start that cannot go on ends with status 1 (not an abort) and a last line that says what is wrong and
// what to do.
TEST(StartupE2E, AStartThatCannotGoOnEndsWithOneLineAndStatusOne) {
  struct Case {
    std::string name;
    std::function<void(AppProcess&)> arrange;
    std::vector<std::string> says;  // in the last line
  };
  // The toolkit's Wayland plugin comes with a package of its own: where it is missing, the line names it.
  const bool wayland_plugin = fs::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() +
                                         "/platforms/libqwayland-generic.so");
  std::vector<std::string> wayland_says{"velquist: the window cannot be opened: ", "WAYLAND_DISPLAY=velquist-no-wayland"};
  wayland_says.push_back(wayland_plugin ? "Start it from a desktop session"
                                        : "Install the package qt6-wayland (the window system's plugin for Wayland "
                                          "desktops), or start it with QT_QPA_PLATFORM=xcb");
  const std::vector<Case> cases{
      {"a Wayland desktop",
       [](AppProcess& app) {
         app.set_env("QT_QPA_PLATFORM", "wayland");
         app.set_env("WAYLAND_DISPLAY", "velquist-no-wayland");
       },
       wayland_says},
      {"no display", without_display,
       {"velquist: there is no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set. ",
        "Start it from a desktop session"}},
      {"a display nobody serves",
       [](AppProcess& app) {
         app.set_env("QT_QPA_PLATFORM", "xcb");
         app.set_env("DISPLAY", "/nonexistent/display:0");
       },
       {"velquist: the window cannot be opened: ", "DISPLAY=/nonexistent/display:0", "Start it from a desktop session"}},
      {"a data folder that cannot be made",
       [](AppProcess& app) {
         // A file where the data folder's parent should be.
         std::ofstream(app.home().toStdString() + "/in-the-way") << "a file";
         app.set_env("XDG_DATA_HOME", app.home() + "/in-the-way");
       },
       {"velquist: the data folder ", "/in-the-way/Tavrin/velquist cannot be made: ",
        "or set XDG_DATA_HOME to a folder you may write in"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppProcess app;
    c.arrange(app);
    ASSERT_TRUE(app.start({"--port", "/nonexistent/tty"}));
    ASSERT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(1)) << app.output();
    const std::string last = last_line(app);
    for (const auto& text : c.says) EXPECT_NE(last.find(text), std::string::npos) << text << "\n" << app.output();
    EXPECT_EQ(app.count_lines("VelquistApp: starting version"), 0u) << app.output();
  }
}

// One program per data folder: a second start on the same folder brings the first one's window up, says
// that the program is already running with it and ends without touching anything, with status 0 (it
// handed over; nothing failed), while the first runs on. It passes the desktop's activation token along
// (Wayland's, else the start-up id), which the first uses as it raises its window. A program on another
// data folder is not reached. A second start whose runtime folder is another one finds the first through
// the lock all the same. One that cannot reach the program holding the folder ends with status 1 and says
// what to do.
TEST(StartupE2E, ASecondStartOnTheSameDataFolderRaisesTheFirstSaysSoAndLeaves) {
  AppProcess first;
  ASSERT_TRUE(first.start({"--port", "/nonexistent/tty"}));
  ASSERT_TRUE(first.wait_for_line("VelquistApp: showing setup", AppProcess::kStartTimeout));
  ASSERT_TRUE(first.wait_for_line("VelquistApp: a second start reaches this program at ", AppProcess::kStepTimeout));
  // AppProcess's XDG_DATA_HOME is data/ in its home.
  const std::string data = first.home().toStdString() + "/data/Tavrin/velquist";
  const auto lock_written = fs::last_write_time(data + "/velquist.lock");

  AppProcess elsewhere;
  ASSERT_TRUE(elsewhere.start({"--port", "/nonexistent/tty"}));
  ASSERT_TRUE(elsewhere.wait_for_line("VelquistApp: a second start reaches this program at ", AppProcess::kStartTimeout));

  const std::string in_front = "velquist: the program is already running with the data folder " + data +
                               "; its window is in front now";
  AppProcess second;
  second.use_home(first.home());
  second.set_env("XDG_ACTIVATION_TOKEN", QStringLiteral("wayland-token-1"));
  second.set_env("DESKTOP_STARTUP_ID", QStringLiteral("startup-id-1_TIME42"));
  ASSERT_TRUE(second.start({"--port", "/nonexistent/other"}));
  ASSERT_EQ(second.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << second.output();
  EXPECT_EQ(last_line(second), in_front) << second.output();
  EXPECT_EQ(second.count_lines("SystemChannels:"), 0u) << "nothing was built";
  EXPECT_EQ(second.count_lines("UserPrefs:"), 0u);
  EXPECT_EQ(second.count_lines("start error shown"), 0u) << "offscreen: no window to show it in";
  EXPECT_EQ(fs::last_write_time(data + "/velquist.lock"), lock_written);
  ASSERT_TRUE(first.wait_for_line("VelquistApp: a second start raised the window with the desktop's activation token",
                                  AppProcess::kStepTimeout));
  first.command("activation");
  EXPECT_TRUE(first.wait_for_line("VelquistApp: activation token of the last raise: wayland-token-1",
                                  AppProcess::kStepTimeout));
  // The marker the other program must have logged if it had been reached comes after its own test line.
  elsewhere.command("toolbar");
  ASSERT_TRUE(elsewhere.wait_for_line("VelquistApp: toolbar status", AppProcess::kStepTimeout));
  EXPECT_EQ(elsewhere.count_lines("raised the window"), 0u);
  elsewhere.command("nav exit");
  EXPECT_EQ(elsewhere.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << elsewhere.output();

  // Another runtime folder (another login of the user, a terminal with other variables), and only the
  // start-up id of the desktop.
  AppProcess other_runtime;
  other_runtime.use_home(first.home());
  QTemporaryDir runtime;
  other_runtime.set_env("XDG_RUNTIME_DIR", runtime.path());
  other_runtime.set_env("XDG_ACTIVATION_TOKEN", std::nullopt);
  other_runtime.set_env("DESKTOP_STARTUP_ID", QStringLiteral("startup-id-2_TIME43"));
  ASSERT_TRUE(other_runtime.start({"--port", "/nonexistent/other"}));
  ASSERT_EQ(other_runtime.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << other_runtime.output();
  EXPECT_EQ(last_line(other_runtime), in_front) << other_runtime.output();
  first.command("activation");
  EXPECT_TRUE(first.wait_for_line("VelquistApp: activation token of the last raise: startup-id-2_TIME43",
                                  AppProcess::kStepTimeout));
  EXPECT_EQ(first.count_lines("VelquistApp: a second start raised the window"), 2u);
  first.command("nav exit");
  EXPECT_EQ(first.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << first.output();

  // Held by a process that cannot be reached (here the test itself, which listens nowhere): once the wait
  // for a program still starting has passed.
  AppProcess unreached;
  const fs::path held = unreached.home().toStdString() + "/data/Tavrin/velquist";
  fs::create_directories(held);
  velquist::FolderLock holder(held, "velquist.lock");
  ASSERT_EQ(holder.state(), velquist::FolderLock::State::Held) << holder.error();
  ASSERT_TRUE(unreached.start({"--port", "/nonexistent/other"}));
  ASSERT_EQ(unreached.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(1)) << unreached.output();
  EXPECT_EQ(last_line(unreached), "velquist: the program is already running with the data folder " + held.string() +
                                      " (process " + std::to_string(::getpid()) +
                                      "). Use its window, or end it before starting it again")
      << unreached.output();
}

// A second start that comes while the program holding the data folder has taken its lock but does not
// listen yet (a double-click in the desktop's menu starts it twice within that moment) waits for it and
// hands over once it listens, its token passed. (The test holds the lock and opens the socket late.)
TEST(StartupE2E, ASecondStartWaitsForTheProgramThatHasJustTakenTheFolderToListen) {
  AppProcess second;
  const fs::path data = second.home().toStdString() + "/data/Tavrin/velquist";
  fs::create_directories(data);
  // Where the program would listen, and says so in its lock: this runtime folder (AppProcess's run/).
  const std::string socket =
      second.home().toStdString() + "/run/" + velquist::runtime_file_stem(data.string()) + ".sock";
  velquist::FolderLock holder(data, "velquist.lock", socket);
  ASSERT_EQ(holder.state(), velquist::FolderLock::State::Held) << holder.error();
  second.set_env("XDG_ACTIVATION_TOKEN", QStringLiteral("token-while-starting"));
  ASSERT_TRUE(second.start({"--port", "/nonexistent/other"}));
  ASSERT_TRUE(second.wait_for_line("VelquistApp: the program holding the data folder (process " +
                                       std::to_string(::getpid()) + ") does not listen yet; waiting",
                                   AppProcess::kStepTimeout));

  std::vector<std::string> raised;
  velquist::RaiseServer server(socket, [&raised](const std::string& token) { raised.push_back(token); });
  ASSERT_TRUE(server.listening());
  // Serves the socket while it waits.
  EXPECT_TRUE(second.wait_for_line("its window is in front now", AppProcess::kStepTimeout));
  ASSERT_EQ(second.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << second.output();
  EXPECT_EQ(last_line(second), "velquist: the program is already running with the data folder " + data.string() +
                                   "; its window is in front now")
      << second.output();
  EXPECT_EQ(raised, std::vector<std::string>{"token-while-starting"});
  EXPECT_EQ(second.count_lines("start error shown"), 0u);
}

// Another program of this user that holds many idle connections to the raise socket stops no second start:
// it is answered and the window comes up, while the running program keeps only a few of them open.
TEST(StartupE2E, IdleConnectionsToTheRunningProgramStopNoSecondStart) {
  AppProcess first;
  ASSERT_TRUE(first.start({"--port", "/nonexistent/tty"}));
  const std::string listens = "VelquistApp: a second start reaches this program at ";
  const auto at = first.wait_for_line(listens, AppProcess::kStartTimeout);
  ASSERT_TRUE(at);
  const std::string line = first.lines()[*at];
  const std::string socket = line.substr(line.find(listens) + listens.size());

  constexpr int kIdle = 2000;
  struct Held {
    std::vector<int> fds;
    ~Held() {
      for (int fd : fds) ::close(fd);
    }
  } held;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, socket.c_str(), socket.size() + 1);
  for (int i = 0; i < kIdle; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    held.fds.push_back(fd);
    // A connect waits while the listen queue is full; bounded, should the program stop taking them.
    const timeval bound{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0)
        << "connection " << i << ": " << std::strerror(errno);
  }

  AppProcess second;
  second.use_home(first.home());
  ASSERT_TRUE(second.start({"--port", "/nonexistent/other"}));
  ASSERT_EQ(second.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << second.output();
  EXPECT_EQ(last_line(second), "velquist: the program is already running with the data folder " +
                                   first.home().toStdString() + "/data/Tavrin/velquist; its window is in front now")
      << second.output();
  EXPECT_TRUE(first.wait_for_line("VelquistApp: a second start raised the window", AppProcess::kStepTimeout));
  // Still held by the other program, they cost the running one little.
  std::size_t open_files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/" + std::to_string(first.pid()) + "/fd")) {
    ++open_files;
  }
  EXPECT_LT(open_files, std::size_t(kIdle / 4));
  first.command("nav exit");
  EXPECT_EQ(first.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << first.output();
}

// A data folder this user may only read (its files too, the lock among them, or no lock at all, or no
// presets folder, or neither a presets nor a venues folder) still starts the program: the session store
// opens for reading, and one notice about the folder tells the user that none of the sessions, the
// preferences, the presets and the tracks can be saved; the built-in presets and tracks are there all the
// same. The lock is then held in the runtime folder, where a second start finds it and hands over. (As the
// administrator, whom no permission stops, the program runs as the unprivileged user nobody, from an
// installed copy it can reach.)
TEST(StartupE2E, ADataFolderThisUserMayOnlyReadStartsWithTheStoreReadOnly) {
  AppProcess maker;
  ASSERT_TRUE(maker.start({"--port", "/nonexistent/tty"}));
  ASSERT_TRUE(maker.wait_for_line("VelquistApp: session store open", AppProcess::kStartTimeout));
  ASSERT_TRUE(maker.wait_for_line("VelquistApp: Current presets loaded", AppProcess::kStepTimeout));
  ASSERT_TRUE(maker.wait_for_line("VelquistApp: Current tracks loaded", AppProcess::kStepTimeout));
  maker.command("nav exit");
  ASSERT_EQ(maker.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << maker.output();
  const fs::path data = maker.home().toStdString() + "/data/Tavrin/velquist";
  ASSERT_TRUE(fs::exists(data / "datastore.sq3"));
  ASSERT_TRUE(fs::exists(data / "velquist.lock"));

  const auto user = another_user();
  if (::geteuid() == 0 && !user) GTEST_SKIP() << "no unprivileged user nobody to run the program as";
  // That user runs the program from a copy it can reach.
  std::optional<InstalledTree> tree;
  if (user) {
    tree.emplace();
    ASSERT_EQ(tree->error(), "");
  }
  const auto as_that_user = [&user, &tree](AppProcess& process) {
    if (!user) return;
    process.set_program(tree->program());
    process.run_as(user->first, user->second);
  };
  // What the presets and the tracks of a writable folder were: the built-in ones, unpacked there.
  const auto loaded_as = [&maker](const std::string& said) {
    const auto at = maker.find_line(said);
    if (!at) return std::string();
    const std::string line = maker.lines()[*at];
    return line.substr(line.find(said));
  };
  const std::string loaded = loaded_as("PresetManager: loaded ");
  ASSERT_NE(loaded, "");
  ASSERT_NE(loaded, "PresetManager: loaded 0 presets");
  const std::string tracks_loaded = loaded_as("TrackManager: loaded ");
  ASSERT_NE(tracks_loaded, "");
  ASSERT_NE(tracks_loaded, "TrackManager: loaded 0 tracks");
  // Files 0444 and folders 0555 (read-only), or back to 0644 and 0755.
  const auto set_modes = [&data](bool writable) {
    fs::permissions(data, fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      const bool folder = entry.is_directory();
      fs::permissions(entry.path(), fs::perms(folder ? (writable ? 0755 : 0555) : (writable ? 0644 : 0444)));
    }
    if (!writable) fs::permissions(data, fs::perms(0555));
  };
  struct Writable {
    std::function<void(bool)> set;
    ~Writable() { set(true); }  // the home can be removed again
  } writable_again{set_modes};
  struct Case {
    std::string name;
    bool lock_left;
    bool presets_left = true;
    bool venues_left = true;
  };
  for (const Case& c : {Case{"its lock left read-only", true}, Case{"no lock in it", false},
                        Case{"no presets folder in it", false, false},
                        Case{"no venues folder in it", false, false, false}}) {
    SCOPED_TRACE(c.name);
    set_modes(true);
    if (!c.lock_left) fs::remove(data / "velquist.lock");
    if (!c.presets_left) fs::remove_all(data / "presets");
    if (!c.venues_left) fs::remove_all(data / "venues");
    set_modes(false);

    AppProcess app;
    app.use_home(maker.home());
    as_that_user(app);
    ASSERT_TRUE(app.start({"--port", "/nonexistent/tty"}));
    // One notice about the folder: it names the folder and, as each finds out, what cannot be saved.
    const std::string told = "Toast: This user may only read the data folder " + data.string() + ": no ";
    ASSERT_TRUE(app.wait_for_line(told, AppProcess::kStartTimeout));
    EXPECT_TRUE(app.find_line("VelquistApp: this user may only read the data folder " + data.string() +
                              "; it is held through " + maker.home().toStdString() + "/run/velquist-"));
    EXPECT_EQ(fs::exists(data / "velquist.lock"), c.lock_left);

    // The built-in presets and tracks, all of them, whether the folder holds them or not.
    EXPECT_TRUE(app.wait_for_line(loaded, AppProcess::kStepTimeout));
    EXPECT_TRUE(app.wait_for_line(tracks_loaded, AppProcess::kStepTimeout));

    AppProcess second;
    second.use_home(maker.home());
    as_that_user(second);
    ASSERT_TRUE(second.start({"--port", "/nonexistent/other"}));
    ASSERT_EQ(second.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << second.output();
    EXPECT_EQ(last_line(second), "velquist: the program is already running with the data folder " + data.string() +
                                     "; its window is in front now")
        << second.output();
    EXPECT_TRUE(app.wait_for_line("VelquistApp: a second start raised the window", AppProcess::kStepTimeout));
    // None of the tracks, the presets, the sessions and the preferences can be saved there, which the one
    // notice says, and no notice of their own.
    using Part = velquist::DataFolderNotice::Part;
    EXPECT_TRUE(app.wait_for_line(
        "Toast: " + velquist::DataFolderNotice::text(data.string(), {Part::Tracks, Part::Presets, Part::Sessions,
                                                                     Part::Preferences}),
        AppProcess::kStepTimeout));
    for (const std::string& own : {velquist::AnalysisScreenModel::STORE_READ_ONLY_TOAST,
                                   velquist::PresetManager::NOT_SAVED_TOAST, velquist::TrackManager::NOT_SAVED_TOAST,
                                   velquist::UserPrefs::SAVE_FAILED_TOAST}) {
      EXPECT_FALSE(app.find_line("Toast: " + own)) << own;
    }
    app.command("nav exit");
    EXPECT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();
  }
}

// Under a German desktop the program's sentences stay English, and so does the system's reason they quote:
// a port that is not there is "No such file or directory", in the toolbar and the notice alike.
TEST(StartupE2E, UnderAGermanDesktopTheReasonsQuotedAreEnglish) {
  {
    ScopedGermanMessages german;  // only to learn whether this machine can say it in German at all
    if (!german.active()) GTEST_SKIP() << german.why_not();
  }
  // The messages of the desktop's language (the compiled locale holds only those; the rest stays C).
  AppProcess app;
  app.set_env("LOCPATH", QString::fromStdString(ScopedGermanMessages::locale_path()));
  app.set_env("LANG", QStringLiteral("C.UTF-8"));
  app.set_env("LC_ALL", std::nullopt);
  app.set_env("LC_MESSAGES", QStringLiteral("de_DE.UTF-8"));
  app.set_env("LANGUAGE", std::nullopt);
  ASSERT_TRUE(app.start({"--port", "/nonexistent/tty"}));
  const std::string said = "Cannot open /nonexistent/tty: No such file or directory";
  EXPECT_TRUE(app.wait_for_line("VelquistApp: status: " + said, AppProcess::kStartTimeout)) << app.output();
  EXPECT_TRUE(app.wait_for_line("Toast: " + said, AppProcess::kStepTimeout)) << app.output();
  EXPECT_EQ(app.count_lines("nicht gefunden"), 0u) << app.output();
  app.terminate();
  EXPECT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();
}

// Started from the desktop's menu, the program has no standard error anyone reads: on a display, a start that
// cannot go on also shows its line in a small window, which OK closes, ending the program with status 1.
// A second start that brings the running program's window up shows nothing more and ends with status 0.
// (On a display only: run through tests/support/runner/with-display.)
TEST(StartErrorBoxE2E, AStartErrorIsShownInAWindowOnADisplay) {
  if (!qEnvironmentVariableIsSet("VELQUIST_TEST_DISPLAY")) GTEST_SKIP() << "needs a display";
  auto on_display = [](AppProcess& app) { app.set_env("QT_QPA_PLATFORM", QStringLiteral("xcb")); };

  AppProcess app;
  on_display(app);
  std::ofstream(app.home().toStdString() + "/in-the-way") << "a file";
  app.set_env("XDG_DATA_HOME", app.home() + "/in-the-way");
  ASSERT_TRUE(app.start({"--port", "/nonexistent/tty"}));
  ASSERT_TRUE(app.wait_for_line("VelquistApp: start error shown: The data folder ", AppProcess::kStartTimeout));
  EXPECT_TRUE(app.find_line("velquist: the data folder ")) << "said on standard error first";
  const QString shot = app.home() + "/start_error.png";
  app.command("screenshot " + shot.toStdString());
  ASSERT_TRUE(app.wait_for_line("VelquistApp: screenshot " + shot.toStdString() + " saved", AppProcess::kStepTimeout));
  if (const QByteArray dir = qgetenv("VELQUIST_SCREENSHOTS"); !dir.isEmpty()) {
    fs::create_directories(dir.toStdString());
    fs::copy_file(shot.toStdString(), dir.toStdString() + "/start_error_box.png", fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(app.count_lines("VelquistApp: starting version"), 0u);
  app.command("ok");
  EXPECT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(1)) << app.output();

  AppProcess first;
  on_display(first);
  ASSERT_TRUE(first.start({"--port", "/nonexistent/tty"}));
  ASSERT_TRUE(first.wait_for_line("VelquistApp: a second start reaches this program at ", AppProcess::kStartTimeout));
  AppProcess second;
  on_display(second);
  second.use_home(first.home());
  ASSERT_TRUE(second.start({"--port", "/nonexistent/other"}));
  ASSERT_EQ(second.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << second.output() << first.output();
  EXPECT_EQ(second.count_lines("start error shown"), 0u) << second.output();
  ASSERT_TRUE(first.wait_for_line("VelquistApp: a second start raised the window", AppProcess::kStepTimeout));
  first.command("nav exit");
  EXPECT_EQ(first.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << first.output();
}

// `cmake --install` gives a tree that starts from any folder, as a user other than the one who built it
// (as the administrator, the program runs as the unprivileged user nobody): its files come from
// P/share/velquist, and the desktop's menu finds its entry and icon.
TEST(StartupE2E, AnInstalledTreeStartsFromAnywhereAsAnotherUser) {
  InstalledTree tree;
  ASSERT_EQ(tree.error(), "");
  const fs::path prefix = tree.prefix();

  for (const char* file : {"bin/velquist", "share/velquist/resource/channel_meta/system_channels.json",
                           "share/velquist/tavrin", "share/velquist/defaults/default_tracks.zip",
                           "share/velquist/defaults/default_mappings.zip", "share/velquist/fonts/Roboto-Regular.ttf",
                           "share/velquist/fonts/materialdesignicons-names.scss",
                           "share/doc/velquist/fonts/TitilliumWeb-OFL.txt",
                           "share/doc/velquist/fonts/fontawesome-free-LICENSE.txt",
                           "share/doc/velquist/fonts/materialdesignicons-LICENSE.txt",
                           "share/icons/hicolor/128x128/apps/velquist.png"}) {
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  }
  std::ifstream desktop(prefix / "share/applications/velquist.desktop");
  const std::string entry((std::istreambuf_iterator<char>(desktop)), std::istreambuf_iterator<char>());
  EXPECT_NE(entry.find("\nExec=" + (prefix / "bin/velquist").string() + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=velquist\n"), std::string::npos) << entry;

  AppProcess app;
  app.set_program(tree.program());
  const auto user = another_user();
  if (::geteuid() == 0 && !user) GTEST_SKIP() << "no unprivileged user nobody to run the program as";
  if (user) app.run_as(user->first, user->second);
  ASSERT_TRUE(app.start({"--port", "/nonexistent/tty"}));
  ASSERT_TRUE(app.wait_for_line("VelquistApp: showing setup", AppProcess::kStartTimeout));
  const std::string share = (prefix / "share/velquist").string();
  EXPECT_EQ(app.count_lines("SystemChannels: base dir " + share), 1u) << app.output();
  EXPECT_EQ(app.count_lines(" fonts from " + share + "/fonts"), 1u) << app.output();
  app.terminate();
  EXPECT_EQ(app.wait_for_exit(AppProcess::kStepTimeout), std::optional<int>(0)) << app.output();
}

}  // namespace startup_e2e_test
