// The application object without its window: how it hands preference changes to its controllers, and
// how it stops its workers and quits without the GUI thread waiting on the link. Time runs on a manual
// frame clock.
#include "support/fake_key_store.h"
#include "support/frame_clock.h"
#include "support/latched_transport.h"
#include "support/log_capture.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "uix/toast.h"
#include "views/analysis/addstreamview.h"
#include "views/analysis/analysis_view.h"
#include "views/app/velquist_app.h"
#include "views/sessions/session_manager.h"

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace velquist_app_test {

class VelquistAppTest : public ::testing::Test {
 protected:
  std::unique_ptr<VelquistApp> make_app(VelquistAppOptions options = {}) {
    options.user_data_dir = dir.path().toStdString();
    options.base_dir = VELQUIST_SOURCE_DIR;
    options.key_store = std::make_shared<FakeKeyStore>();
    if (!options.quit) options.quit = [this] { ++quits; };
    auto app = std::make_unique<VelquistApp>(ConnectionParams{}, QStringList{"velquist", "--port", "/nonexistent/tty"},
                                             options);
    EXPECT_TRUE(app->settings().userPrefs().wait_until_loaded(5.0));
    return app;
  }

  void finish_first_load(VelquistApp& app) {
    ASSERT_TRUE(wait_until([&] { return app.settings().userPrefs().first_load_finished(); }, 5000ms,
                           "first preferences load"));
  }

  QTemporaryDir dir;
  LogCapture log{spdlog::level::info};
  test::ScopedFrameClock clock;
  int quits = 0;
};

TEST_F(VelquistAppTest, PreferenceChangesReachTheLinkAndTheUplink) {
  auto app = make_app();
  app->init_vq_comms();
  app->setup_telemetry();
  finish_first_load(*app);
  app->settings().set_conn_type("Serial");
  app->settings().userPrefs().set_pref("preferences", "send_telemetry", "1");
  // Both reactions are posted or scheduled: nothing happened yet.
  EXPECT_FALSE(app->telemetry_connection()->telemetry_enabled());
  ASSERT_TRUE(wait_until([&] { return log.contains_text("VQ connection type changed to Serial, restarting comms"); },
                         2000ms, "link told"));
  clock.tick();
  EXPECT_TRUE(app->telemetry_connection()->telemetry_enabled());
  EXPECT_EQ(app->link_conn_type(), "Serial");
}

TEST_F(VelquistAppTest, StopWorkersTwiceInOrder) {
  auto app = make_app();
  app->init_vq_comms();
  app->setup_telemetry();
  app->_stop_workers();
  app->_stop_workers();
  ASSERT_TRUE(wait_until([&] { return log.starting_with("VelquistApp: stopping telemetry").size() == 2; }, 5000ms,
                         "both rounds"));
  const auto lines = log.starting_with("VelquistApp: stopping ");
  const std::vector<std::string> once{"VelquistApp: stopping dashboard", "VelquistApp: stopping status pump",
                                      "VelquistApp: stopping data bus pump", "VelquistApp: stopping logger link",
                                      "VelquistApp: stopping telemetry"};
  ASSERT_EQ(lines.size(), 10u);
  // The GUI-thread step of the first round may come after the second round's worker steps.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            std::vector<std::string>(once.begin(), once.begin() + 4));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "VelquistApp: stopping telemetry"), 2);
  EXPECT_EQ(lines.back(), "VelquistApp: stopping telemetry");
  EXPECT_TRUE(app->workers_stopped());
  EXPECT_FALSE(app->telemetry_connection()->telemetry_enabled());
  EXPECT_FALSE(log.contains_text("failed"));
}

TEST_F(VelquistAppTest, QuittingWhileTheLinkHangsEndsAfterTheWaitAndSaysWhatItWaitedFor) {
  auto transport = std::make_shared<LatchedTransport>();
  VelquistAppOptions options;
  options.transport_factory = [transport](std::optional<std::string>, std::optional<std::string>) {
    return std::shared_ptr<Comms>(transport);
  };
  auto app = make_app(options);
  app->init_vq_comms();
  app->setup_telemetry();
  ASSERT_TRUE(wait_until([&] { return app->link().worker().idle(); }, 5000ms, "link started"));

  transport->hold();
  app->_shutdown_app();
  ASSERT_TRUE(wait_until([&] { return transport->hanging(); }, 5000ms, "the link hangs in close"));
  // The stop steps before the link's own may still be finishing on their threads.
  ASSERT_TRUE(wait_until([&] { return app->link().worker().busy_with() == "logger link, telemetry"; }, 5000ms,
                         "only the link's steps left"));
  EXPECT_EQ(quits, 0);
  clock.advance(VelquistApp::QUIT_WAIT);
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(log.contains("VelquistApp: quitting while still waiting for logger link, telemetry"));
  EXPECT_FALSE(app->workers_stopped());

  transport->release();
  ASSERT_TRUE(wait_until([&] { return app->workers_stopped(); }, 5000ms, "workers stopped"));
  EXPECT_EQ(quits, 1) << "quit once";
}

TEST_F(VelquistAppTest, QuittingAnIdleLinkQuitsOnceTheWorkersStopped) {
  auto app = make_app();
  app->init_vq_comms();
  app->setup_telemetry();
  app->_shutdown_app();
  // A task behind the stop steps keeps the worker busy: the quit must not take it for a stop step
  // (nor the last stop step, which posts the end of the round while the worker still runs it).
  std::promise<void> later;
  app->link().worker().post("later", [f = later.get_future().share()] { f.wait(); });
  ASSERT_TRUE(wait_until([&] { return quits == 1; }, 5000ms, "quit"));
  EXPECT_TRUE(app->workers_stopped());
  EXPECT_FALSE(log.contains_text("still waiting"));
  clock.advance(VelquistApp::QUIT_WAIT);
  EXPECT_EQ(quits, 1);
  later.set_value();
}

}  // namespace velquist_app_test

namespace velquist_app_test {

// The analysis screen as the application builds it: Export in the session manager opens the chooser
// "Choose a location to export" with the application's chooser for that session.
TEST_F(VelquistAppTest, ExportFromTheSessionManagerOpensTheChooser) {
  auto app = make_app();
  finish_first_load(*app);
  ASSERT_TRUE(app->start());
  // The launch opens the store on a later frame, on a thread of its own: a session imported or listed
  // before that ends would go with the store it reopens.
  ASSERT_TRUE(wait_until(
      [&] {
        clock.advance(0.05);
        return app->analysis_datastore().is_open();
      },
      5000ms, "the launch opening the session store"));
  const std::int64_t id = app->analysis_datastore().import_datalog(
      std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Session A");
  ASSERT_GT(id, 0);
  auto* view = qobject_cast<AnalysisView*>(app->_get_main_screen(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(view);
  view->open_session_manager("");
  ASSERT_TRUE(wait_until(
      [&] {
        clock.advance(0.05);
        QCoreApplication::processEvents();
        if (!view->session_manager()) return false;
        const auto& rows = view->session_manager()->sessions()->sessions();
        return std::any_of(rows.begin(), rows.end(), [&](const Session& s) { return s.session_id == id; });
      },
      5000ms, "the session manager listing the session"));
  view->session_manager()->sessions()->export_session(id);
  QObject* chooser = nullptr;
  ASSERT_TRUE(wait_until(
      [&] {
        clock.advance(0.05);
        QCoreApplication::processEvents();
        for (QObject* o : app->window()->findChildren<QObject*>("export_chooser_dialog")) {
          if (o->property("title").toString() == "Choose a location to export") chooser = o;
        }
        return chooser != nullptr;
      },
      5000ms, "the export chooser"));
  auto* content = chooser->property("content").value<QObject*>();
  ASSERT_TRUE(content);
  EXPECT_EQ(content->objectName(), "export_chooser");
  auto* manager = qobject_cast<ExportSessionManager*>(content->property("manager").value<QObject*>());
  ASSERT_TRUE(manager);
  ASSERT_TRUE(manager->session());
  EXPECT_EQ(manager->session()->session_id, id);
}

}  // namespace velquist_app_test

namespace velquist_app_test {

// A store the launch cannot open (here: a file that is no database) is left as it is, and the user is told
// why, at once and again on the analysis screen.
// The start's first frame loads the catalogues and opens the session store, each saying so in the log.
TEST_F(VelquistAppTest, TheStartLogsTheCataloguesLoadedAndTheStoreOpening) {
  auto app = make_app();
  finish_first_load(*app);
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(wait_until(
      [&] {
        clock.advance(0.05);
        return log.contains("VelquistApp: Current tracks loaded") &&
               log.contains("VelquistApp: Current presets loaded") && app->analysis_datastore().is_open();
      },
      5000ms, "the catalogues loaded and the store open"));
  const auto lines = log.texts(spdlog::level::info);
  const auto at = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
  EXPECT_LT(at("VelquistApp:Datastore Path: " + app->settings().userPrefs().datastore_location()),
            at("VelquistApp:initializing datastore..."));
  EXPECT_LT(at("VelquistApp:initializing datastore..."), at("VelquistApp: session store open"));
  EXPECT_LT(at("VelquistApp: session store open"), std::ptrdiff_t(lines.size()));
  EXPECT_FALSE(log.contains_text("Error initializing"));
}

TEST_F(VelquistAppTest, AStoreTheLaunchCannotOpenIsToldWithItsReasonAndLeftAlone) {
  auto app = make_app();
  finish_first_load(*app);
  const std::string path = app->settings().userPrefs().datastore_location();
  const std::string garbage(4096, 'g');
  std::ofstream(path, std::ios::binary) << garbage;
  std::vector<std::string> toasts;
  const auto connection = QObject::connect(Toast::instance(), &Toast::shown,
                                           [&](const QString& text) { toasts.push_back(text.toStdString()); });
  ASSERT_TRUE(app->start());
  const std::string told = "The session store could not be opened: file is not a database";
  EXPECT_TRUE(wait_until(
      [&] {
        clock.advance(0.05);
        return std::count(toasts.begin(), toasts.end(), told) == 1;
      },
      5000ms, "the launch's toast"));
  app->switchMainView(VelquistApp::VIEW_ANALYSIS);
  EXPECT_TRUE(wait_until(
      [&] {
        clock.advance(0.05);
        return std::count(toasts.begin(), toasts.end(), told) == 2;
      },
      5000ms, "the analysis screen's toast"));
  QObject::disconnect(connection);
  EXPECT_EQ(test::read_file(path), garbage);
}

}  // namespace velquist_app_test

namespace velquist_app_test {

// The screens go with the application, and so do the items they let go of for a later deletion (the
// analysis screen's pages): one left for the event loop would outlive the QML engine, and
// its running animations would write through the engine's freed data on the next animation tick.
TEST_F(VelquistAppTest, NoItemOfTheScreensOutlivesTheApplication) {
  auto app = make_app();
  finish_first_load(*app);
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(wait_until(
      [&] {
        clock.advance(0.05);
        return app->screens_prepared();
      },
      5000ms, "the screens built ahead"));
  auto* view = qobject_cast<AnalysisView*>(app->_get_main_screen(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(view);
  app->_show_main_view(VelquistApp::VIEW_ANALYSIS);
  ASSERT_TRUE(wait_until(
      [&] {
        clock.advance(0.05);
        return view->current_screen() != nullptr;
      },
      5000ms, "the analysis screen's pages restored"));
  QPointer<QQuickItem> screen(view);
  QPointer<QQuickItem> page(view->current_screen());
  app->_show_main_view(VelquistApp::VIEW_HOME);
  app.reset();
  EXPECT_TRUE(screen.isNull());
  EXPECT_TRUE(page.isNull());
}

}  // namespace velquist_app_test
