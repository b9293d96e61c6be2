// File chooser selection, mobile storage folders and full-screen switching, with fakes for the platform.
#include "util/android_platform.h"
#include "util/file_chooser.h"
#include "util/fullscreen_wrapper.h"
#include "util/gui_thread.h"
#include "util/platform_storage.h"
#include "util/sync.h"

#include "support/fake_android_platform.h"
#include "support/fake_file_chooser.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

constexpr auto kAnswerWait = 10s;

using FakeBuiltin = test::FakeBuiltinFileBrowser;

// A platform chooser that waits for the test to let the user answer.
class FakeNative : public NativeFileChooser {
 public:
  void open_files(const QString&, bool multiple, const QString& path, const FileFilters&,
                  std::function<void(QStringList)> answer) override {
    show(answer, multiple ? QStringList{path + "/a.log", path + "/b.log"} : QStringList{path + "/a.log"});
  }
  void save_file(const QString&, const QString& path, const FileFilters&, SaveAnswer answer) override {
    show([answer](QStringList paths) { answer(paths, true); }, {path});
  }
  std::atomic<int> shown{0};
  std::atomic<bool> fail{false};
  std::thread::id thread;
  // Handshake with the test: `opened` says a chooser is up, `release` lets its user answer.
  // Nothing here clears `release`, so once it is set, later choosers answer without waiting.
  ThreadEvent opened, release;

 private:
  // Runs on whichever thread the service calls the chooser from and blocks it until `release` is
  // set, which is how a test holds a dialog open. The throw comes before the count, so `shown`
  // leaves out a chooser that failed.
  void show(const std::function<void(QStringList)>& answer, QStringList paths) {
    if (fail) throw std::runtime_error("chooser unavailable");
    ++shown;
    thread = std::this_thread::get_id();
    opened.set();
    release.wait(60.0);
    answer(paths);
  }
};

// What a callback delivered. `arrived` tells an answer with no paths and no confirmation from no
// answer at all, and is the flag the tests poll.
struct Answer {
  QStringList paths;
  bool confirm = false;
  bool on_gui = false;
  bool arrived = false;
};

// The callback keeps a reference, so the Answer must live until the call has come or can no longer
// come. The thread is checked inside the callback, as it cannot be told afterwards.
FileSelectionCallback recorder(Answer& a) {
  return [&a](const QStringList& paths, bool confirm) { a = {paths, confirm, on_gui_thread(), true}; };
}

const FileFilters kLogFilters = {FileFilter::make_group("log files", {"*.log", "*.LOG"})};
const FileFilters kImageFilters = {FileFilter::make_group("image", {"*.png", "*.jpg", "*.jpeg"})};

TEST(FileChooser, DesktopWithoutPlatformChooserOpensTheBuiltInBrowserOnTheGuiThread) {
  FakeBuiltin builtin;
  Answer answer;
  {
    FileChooserService service(nullptr, &builtin, ChooserPlatform::Desktop);
    service.open_file_browser("Select Log", false, "/var/log", kImageFilters, recorder(answer));
    test::wait_until([&] { return answer.arrived; }, kAnswerWait, "built-in browser answer");
  }
  ASSERT_EQ(builtin.calls.size(), 1u);
  EXPECT_TRUE(builtin.calls[0].on_gui_thread);
  EXPECT_EQ(builtin.calls[0].path, "/var/log");
  EXPECT_EQ(builtin.calls[0].hint, "");
  EXPECT_EQ(builtin.calls[0].filters, (QStringList{"*.png", "*.jpg", "*.jpeg"}));  // without "image"
  EXPECT_EQ(answer.paths, QStringList{"/var/log/picked.log"});
  EXPECT_TRUE(answer.on_gui);
}

// A suggested save path is split at its last slash: the folder becomes the browser's path and
// logger.lgx its hint. Opening a folder, as in the test above, leaves the hint empty.
TEST(FileChooser, SaveThroughBuiltInSplitsTheSuggestedPathAndNeverClaimsToHaveConfirmed) {
  QTemporaryDir tmp;
  FakeBuiltin builtin;
  Answer answer;
  FileChooserService service(nullptr, &builtin, ChooserPlatform::Desktop);
  service.open_file_browser("Save configuration", false, tmp.filePath("logger.lgx"), {FileFilter::pattern("*.lgx")},
                            recorder(answer), FileChooserMode::Save);
  test::wait_until([&] { return answer.arrived; }, kAnswerWait, "built-in browser answer");
  ASSERT_EQ(builtin.calls.size(), 1u);
  EXPECT_EQ(builtin.calls[0].path, tmp.path());
  EXPECT_EQ(builtin.calls[0].hint, "logger.lgx");
  EXPECT_EQ(builtin.calls[0].filters, QStringList{"*.lgx"});
  EXPECT_EQ(builtin.calls[0].mode, FileChooserMode::Save);
  EXPECT_FALSE(answer.confirm);  // the fake said true; the built-in browser never asks about overwriting
}

// The first chooser is held open by leaving `release` unset, a second request is made against it,
// then a third after the first has answered. The service is declared after the fakes, so it is
// destroyed before the chooser its worker uses.
TEST(FileChooser, DesktopOpensOneNativeChooserAtATimeOnAWorkerThread) {
  FakeNative native;
  FakeBuiltin builtin;
  Answer first, second;
  FileChooserService service(&native, &builtin, ChooserPlatform::Desktop);
  service.open_file_browser("Save", false, "/tmp/x.lgx", kLogFilters, recorder(first), FileChooserMode::Save);
  // Without this wait the second request could come before the first chooser is up, and `thread`
  // could be read before the worker has written it.
  ASSERT_TRUE(native.opened.wait(5.0));
  EXPECT_TRUE(service.file_thread_running());
  EXPECT_NE(native.thread, std::this_thread::get_id());
  service.open_file_browser("Save again", false, "/tmp/y.lgx", kLogFilters, recorder(second), FileChooserMode::Save);
  // The first worker is still blocked in show(), so a count of one means the second request has no
  // chooser thread of its own.
  test::wait_until([&] { return service.chooser_threads_running() == 1; }, kAnswerWait, "second request ignored");
  native.release.set();
  test::wait_until([&] { return first.arrived; }, kAnswerWait, "native chooser answer");
  EXPECT_EQ(first.paths, QStringList{"/tmp/x.lgx"});
  EXPECT_TRUE(first.confirm);
  EXPECT_TRUE(first.on_gui);
  // The answer can reach the callback before the flag is cleared; a third request made in that gap
  // would be ignored like the second.
  test::wait_until([&] { return !service.file_thread_running(); }, kAnswerWait, "chooser flag cleared");

  // A request after the first answer opens the chooser again; the one made meanwhile never does.
  Answer third;
  service.open_file_browser("Save later", false, "/tmp/z.lgx", kLogFilters, recorder(third), FileChooserMode::Save);
  ASSERT_TRUE(test::wait_until([&] { return third.arrived; }, kAnswerWait, "a later chooser's answer"));
  EXPECT_EQ(third.paths, QStringList{"/tmp/z.lgx"});
  EXPECT_EQ(native.shown.load(), 2);
  EXPECT_FALSE(second.arrived);
  EXPECT_TRUE(builtin.calls.empty());
}

// show() throws before it counts or answers, so the one answer comes from the built-in browser.
// The failed attempt must not leave the chooser flag set, which would block later requests.
TEST(FileChooser, FailingNativeChooserFallsBackToTheBuiltInBrowser) {
  FakeNative native;
  native.fail = true;
  FakeBuiltin builtin;
  Answer answer;
  FileChooserService service(&native, &builtin, ChooserPlatform::MacOS);
  service.open_file_browser("Load", true, "/home", kLogFilters, recorder(answer));
  test::wait_until([&] { return answer.arrived; }, kAnswerWait, "fallback answer");
  ASSERT_EQ(builtin.calls.size(), 1u);
  EXPECT_EQ(builtin.calls[0].filters, (QStringList{"*.log", "*.LOG"}));
  EXPECT_FALSE(service.file_thread_running());
}

TEST(FileChooser, MobilePlatformsChooseByFilters) {
  struct Case {
    ChooserPlatform platform;
    const FileFilters* filters;
    bool native;
  };
  for (const Case& c : {Case{ChooserPlatform::IOS, &kLogFilters, false}, Case{ChooserPlatform::IOS, &kImageFilters, true},
                        Case{ChooserPlatform::Android, &kLogFilters, true}}) {
    FakeNative native;
    // Set before the call because the chooser runs on the calling thread here: show() would
    // otherwise wait out its 60 seconds with nobody left to release it.
    native.release.set();
    FakeBuiltin builtin;
    Answer answer;
    FileChooserService service(&native, &builtin, c.platform);
    service.open_file_browser("Pick", false, "/docs", *c.filters, recorder(answer));
    test::wait_until([&] { return answer.arrived; }, kAnswerWait, "answer");
    EXPECT_EQ(native.shown.load(), c.native ? 1 : 0);
    EXPECT_EQ(builtin.calls.size(), c.native ? 0u : 1u);
    if (c.native) {
      EXPECT_EQ(native.thread, std::this_thread::get_id());  // on the calling thread
    }
  }
}

using FakeAndroid = test::FakeAndroidPlatform;
using AndroidGuard = test::AndroidPlatformGuard;

TEST(PlatformStorage, DesktopPathsPassThrough) {
  EXPECT_FALSE(get_user_documents_dir("sessions"));
  EXPECT_EQ(update_selection_for_platform("/home/u/a.log", "a.log"), "/home/u/a.log");
  EXPECT_EQ(post_process_file_for_platform("/home/u/a.log", "sessions"), "/home/u/a.log");
  EXPECT_EQ(get_selection_path_for_platform("/home/u/a.log", "sessions"), "/home/u/a.log");
}

// Follows one save: the selection is redirected to the cache folder, the file is written there,
// then post-processing copies it into the shared documents and removes the staged copy.
TEST(PlatformStorage, AndroidSavesThroughTheCacheIntoSharedDocuments) {
  QTemporaryDir tmp;
  FakeAndroid android(tmp.path());
  AndroidGuard guard(&android);
  const QString docs = tmp.path() + "/Documents/Velquist";
  EXPECT_EQ(get_user_documents_dir(), docs);
  EXPECT_EQ(get_user_documents_dir("app configs"), docs + "/app configs");
  EXPECT_EQ(get_selection_path_for_platform("/picked/elsewhere/car.lgx", "app configs"), docs + "/app configs/car.lgx");

  const QString staged = update_selection_for_platform("/picked/elsewhere/car.lgx", "car.lgx");
  EXPECT_EQ(staged, tmp.path() + "/cache/car.lgx");
  // The suggested name is cut to its last part, so ../../car.lgx does not climb out of the cache
  // folder.
  EXPECT_EQ(update_selection_for_platform("x", "../../car.lgx"), tmp.path() + "/cache/car.lgx");

  QDir().mkpath(tmp.path() + "/cache");
  QFile f(staged);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\"lgxCfg\":{}}");
  f.close();
  // The failing copy goes first: the staged file must survive it so that the same path can be
  // post-processed again below.
  android.fail_copy = true;
  EXPECT_THROW(post_process_file_for_platform(staged, "app configs"), std::runtime_error);
  EXPECT_TRUE(QFile::exists(staged));  // nothing lost when the copy fails
  android.fail_copy = false;
  EXPECT_EQ(post_process_file_for_platform(staged, "app configs"), docs + "/app configs/car.lgx");
  EXPECT_EQ(android.copies, QStringList{"app configs/car.lgx"});
  EXPECT_FALSE(QFile::exists(staged));
  EXPECT_TRUE(QFile::exists(docs + "/app configs/car.lgx"));
}

class FakeWindow : public WindowControl {
 public:
  void set_window_mode(WindowMode mode) override { modes.push_back(mode); }
  std::vector<WindowMode> modes;
};

// Turning on asks for Auto whatever the setting; the setting decides where turning off leads. A
// value that is none of the known ones, here "yes", gives Windowed, as "0" does.
TEST(FullScreen, DesktopTurnsOnAutoAndOffIntoTheConfiguredMode) {
  FakeWindow window;
  set_window_control(&window);
  struct Case {
    const char* setting;
    WindowMode off;
  };
  for (const Case& c : {Case{"fake", WindowMode::Fake}, Case{"auto", WindowMode::Auto}, Case{"1", WindowMode::FullScreen},
                        Case{"0", WindowMode::Windowed}, Case{"yes", WindowMode::Windowed}}) {
    SCOPED_TRACE(c.setting);
    window.modes.clear();
    set_configured_fullscreen(c.setting);
    enable_full_screen_mode(true);
    enable_full_screen_mode(false);
    EXPECT_EQ(window.modes, (std::vector<WindowMode>{WindowMode::Auto, c.off}));
  }
  set_configured_fullscreen("0");

  // Android changes its system bars and leaves the window alone.
  FakeAndroid android("/nowhere");
  {
    AndroidGuard guard(&android);
    window.modes.clear();
    enable_full_screen_mode(true);
    enable_full_screen_mode(false);
  }
  EXPECT_EQ(android.full_screen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(window.modes.empty());
  // The window is a local of this test, so the registered pointer must be dropped before it goes
  // out of scope. The checks above are EXPECT_ ones, which carry on after a failure, so this line
  // is still reached.
  set_window_control(nullptr);
}

}  // namespace
