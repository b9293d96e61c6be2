// Test runner: a QCoreApplication (or QGuiApplication for UI tests) around GoogleTest, so queued calls
// to the GUI thread can be processed by the waits of tests/support/wait.h.
#include "util/log.h"
#include "util/resources.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#ifdef VELQUIST_TEST_UI
#include "views/app/scene_graph_choice.h"

#include <QGuiApplication>
using TestApp = QGuiApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

#include <QLocale>

#include <cstdlib>

namespace {

// What a test posted to the GUI thread (a late toast, a deferred deletion) is delivered before the next
// test starts: tests share a process, and run in any order under --gtest_shuffle.
class FlushPostedEvents : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FlushPostedEvents);
  const char* level = std::getenv("VELQUIST_TEST_LOG");
  velquist::vlog::init(level ? spdlog::level::from_str(level) : spdlog::level::warn);
  velquist::test::install_log_capture();  // before any thread logs
  // Tests render offscreen unless told otherwise (also when ctest lists them).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Videos in tests play their sound into the recording output a test installs, never to a device
  // (VELQUIST_NO_AUDIO=0 lets a person listen).
  if (!qEnvironmentVariableIsSet("VELQUIST_NO_AUDIO")) qputenv("VELQUIST_NO_AUDIO", "1");
  if (!qEnvironmentVariableIsSet("VELQUIST_BUILD_DIR")) qputenv("VELQUIST_BUILD_DIR", VELQUIST_BUILD_DIR);
  // Every HTTP exchange honours the proxy variables: a developer's proxy would carry the tests' requests to
  // their loopback servers away. A test of the proxy sets what it needs itself.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                           "NO_PROXY"}) {
    qunsetenv(name);
  }
  TestApp app(argc, argv);
  // Every test starts on a bare C desktop, whatever the developer's own (the number fields read thousands
  // the desktop's way); a test of another desktop sets it for its scope (support/desktop_locale.h).
  QLocale::setDefault(QLocale::c());
#ifdef VELQUIST_TEST_UI
  // Windows are drawn as the program draws them here: with the software scene graph offscreen, where
  // there is no OpenGL, and where OpenGL is drawn by the processor.
  velquist::apply_scene_graph_choice();
#endif
  // The program finds resource/ beside itself; test programs take it from the source tree.
  velquist::set_resource_base(VELQUIST_SOURCE_DIR);
  return RUN_ALL_TESTS();
}
