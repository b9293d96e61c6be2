// The dashboard's track setup, pit-to-car messages and logger buttons against a fake logger on a
// pseudo-terminal: GPS statuses come from the logger through the status pump, the track goes out as
// setTrackCfg then flashCfg, and messages arrive from the logger or a stand-in of the cloud link. The
// setup dialog's time-out runs on the manual frame clock.
#include "views/dashboard/dashboard_features.h"

#include "config/lgxconfig.h"
#include "racecalc/util/timeutil.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"
#include "support/fake_logger.h"
#include "support/frame_clock.h"
#include "support/live_link.h"
#include "support/log_capture.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"
#include "tracks/track_manager.h"
#include "uix/widget_cache.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "views/analysis/analysis_page.h"
#include "views/analysis/analysiscarousel.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/popup_alert_view.h"

#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <limits>

#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <mutex>

namespace velquist {
namespace dashboard_features_test {

using namespace std::chrono_literals;
using test::FakeLogger;

// The fake logger's home: the car starts here.
const GeoPoint kHere{47.2195, 14.7641};
constexpr double kDegPerKm = 1.0 / 111.195;

long long now_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A catalogue track centred at `at`, created at the given time (its short id).
TrackMap venue(const std::string& name, long long created, const GeoPoint& at) {
  TrackMap t;
  t.track_id = "venue-" + name;
  t.name = name;
  t.created = timeutil::epoch_to_time(static_cast<double>(created));
  t.start_finish_point = at;
  t.map_points = {at, GeoPoint(at.latitude + 0.001, at.longitude)};
  t.sector_points = {GeoPoint(at.latitude + 0.0005, at.longitude)};
  return t;
}

// What the cloud link stands in for: it records what the dashboard answers through it.
class CloudSource : public MessageSource {
 public:
  bool send_api_msg(const Json& msg) override {
    std::lock_guard lock(mutex);
    sent.push_back(msg);
    return true;
  }
  std::vector<Json> messages() {
    std::lock_guard lock(mutex);
    return sent;
  }
  std::mutex mutex;
  std::vector<Json> sent;
};

test::FakeLogger quiet_gps_logger() {
  test::FakeLogger logger = test::FakeLogger::with_default_script();
  Json status = test::FakeLogger::default_status();
  status["GPS"]["qual"] = 0;
  logger.set_status(status);
  return logger;
}

class DashboardFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = test::TempSettings::make(dir);
    config.trackConfig.autoDetect = 1;
  }
  void TearDown() override {
    stop();
    settings.reset();
    WidgetCache::clear();
  }

  // The dashboard on the link, shown, with the logger found and the status pump running.
  // `look`: the dashboard's QML look in a window that shows dialogs, else a bare view.
  void start(bool connect = true, bool look = false) {
    link = std::make_unique<test::LiveLink>(quiet_gps_logger());
    pump = std::make_unique<StatusPump>(StatusPumpTimings{1.0, 5.0, &pump_clock});
    if (look) {
      fixture = test::dialog_host(QSize(1024, 600), QStringLiteral("DashboardView { objectName: \"dash\"; anchors.fill: parent }"));
      view = qobject_cast<DashboardView*>(fixture->find(QStringLiteral("dash")));
      ASSERT_NE(view, nullptr) << fixture->errors().toStdString();
    } else {
      owned_view = std::make_unique<DashboardView>();
      view = owned_view.get();
      view->setSize({1280, 720});
    }
    view->init({pump.get(), &tracks, link->api.get(), &config, &bus, settings.get(), nullptr, {}});
    features()->set_provider_factory([] { return nullptr; });
    if (connect) link->found();
    view->on_enter();
    pump->start(*link->api);
    // The pump's first status (no fix) has been taken.
    ASSERT_TRUE(test::wait_until([&] { return link->fake.logger().count("getStatus") >= 1; }, 10s, "first status"));
    ASSERT_TRUE(link->sync());
    settle();
  }
  // The dashboard goes first (it leaves the pump and the link), then the pump (it leaves the link).
  void stop() {
    fixture.reset();
    owned_view.reset();
    view = nullptr;
    pump.reset();
    link.reset();
  }
  DashboardFeatures* features() const { return view->features(); }

  // The logger reports a GPS status; returns once the dashboard has taken it and run its next frame.
  void gps(int qual, const GeoPoint& at = kHere) {
    Json status = {{"status", {{"GPS", {{"qual", qual}, {"lat", at.latitude}, {"lon", at.longitude}}}}}};
    link->fake.send_line(json::to_wire(status));
    ASSERT_TRUE(test::wait_until(
        [&] {
          const GpsSample& s = features()->gps_sample();
          return s.gps_qual == qual && s.latitude == at.latitude && s.longitude == at.longitude;
        },
        10s, "the status"));
    clock.tick();
  }
  void settle() {
    auto seen = std::make_shared<std::atomic<bool>>(false);
    post_to_gui([seen] { *seen = true; });
    EXPECT_TRUE(test::wait_until([&] { return seen->load(); }, 10s, "marker"));
    clock.tick();
  }
  // Whatever the dashboard sent has reached the logger.
  int sent(const std::string& command) {
    EXPECT_TRUE(link->sync());
    return link->fake.logger().count(command);
  }
  Json written_track() {
    const auto lines = link->lines_of("setTrackCfg");
    return lines.empty() ? Json() : Json::parse(lines.back())["setTrackCfg"]["trackCfg"]["track"];
  }
  std::string pref(const char* key) { return settings->userPrefs().get_pref("track_detection", key, ""); }
  void store_choice(const std::string& id, long long at, const std::string& cancelled = "0,0") {
    settings->userPrefs().set_last_selected_track(id, at, cancelled);
  }
  void configure_track(const TrackMap& t) {
    config.trackConfig.track.import_trackmap(t);
    config.trackConfig.track.stale = false;
  }

  // Public: the tables of cases arrange the fixture.
 public:
  test::LogCapture log{spdlog::level::debug};
  test::ScopedFrameClock clock;
  ManualFrameClock pump_clock;  // never advanced: the pump asks once
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  TrackManager tracks;
  DataBus bus;
  LgxConfig config;
  std::unique_ptr<test::LiveLink> link;
  std::unique_ptr<StatusPump> pump;
  std::unique_ptr<test::QmlFixture> fixture;
  std::unique_ptr<DashboardView> owned_view;
  DashboardView* view = nullptr;
};

// ---------------------------------------------------------------------------------------- track setup

TEST_F(DashboardFeaturesTest, TheOneNearbyTrackIsWrittenWithoutADialogThenFlashed) {
  const TrackMap ring = venue("Ring", 1600000000, GeoPoint(kHere.latitude + 0.01, kHere.longitude));
  tracks.add_track(ring);
  tracks.add_track(venue("Far", 1600000100, GeoPoint(kHere.latitude + 1, kHere.longitude)));
  start();
  EXPECT_EQ(sent("setTrackCfg"), 0) << "no fix yet";
  const long long before = now_s();
  gps(2);
  EXPECT_EQ(sent("flashCfg"), 1);
  const auto names = link->fake.logger().received_names();
  const auto set_at = std::find(names.begin(), names.end(), "setTrackCfg");
  ASSERT_NE(set_at, names.end());
  EXPECT_EQ(std::find(set_at, names.end(), "flashCfg") - set_at, 1) << "the flash right after the track";
  const Json cfg = Json::parse(link->lines_of("setTrackCfg").front())["setTrackCfg"]["trackCfg"];
  EXPECT_EQ(cfg["autoDetect"], 1);
  EXPECT_EQ(cfg["track"]["id"], 1600000000);
  EXPECT_EQ(cfg["track"]["sf"], ring.start_finish_point->toJson());
  EXPECT_EQ(cfg["track"]["sec"][0], ring.sector_points[0].toJson());
  EXPECT_EQ(features()->track_setup(), nullptr) << "no dialog";
  EXPECT_TRUE(log.contains("DashboardView: auto selecting track Ring(1600000000)"));
  EXPECT_EQ(pref("last_selected_track_id"), "venue-Ring");
  EXPECT_GE(std::stoll(pref("last_selected_track_timestamp")), before);
  EXPECT_EQ(pref("user_cancelled_location"), "0,0");
  EXPECT_EQ(view->vq_config()->trackConfig.track.trackId, 1600000000);
  EXPECT_TRUE(view->vq_config()->trackConfig.stale) << "a later write of the configuration carries it";

  // Further statuses with a fix start nothing; losing and regaining the fix does (and skips: recent).
  gps(2);
  gps(1);
  EXPECT_EQ(sent("setTrackCfg"), 1);
  gps(0);
  gps(1);
  EXPECT_EQ(sent("setTrackCfg"), 1);
  EXPECT_TRUE(log.contains("DashboardView: Nearby track was recently set, skipping auto configuration"));
}

TEST_F(DashboardFeaturesTest, TheConfiguredNearbyTrackIsSkippedWhileRecentAndRenewedAfterADay) {
  const TrackMap ring = venue("Ring", 1600000000, kHere);
  tracks.add_track(ring);
  configure_track(ring);
  struct Case {
    const char* name;
    long long set_ago;
    int writes;
  };
  for (const Case& c : {Case{"set two hours ago", 2 * 3600, 0}, Case{"set two days ago", 2 * 86400, 1}}) {
    SCOPED_TRACE(c.name);
    stop();
    store_choice("venue-Ring", now_s() - c.set_ago);
    start();
    gps(3);
    EXPECT_EQ(sent("setTrackCfg"), c.writes);
    EXPECT_EQ(sent("flashCfg"), c.writes);
    const long long stored = std::stoll(pref("last_selected_track_timestamp"));
    if (c.writes) {
      EXPECT_GE(stored, now_s() - 60) << "the time is renewed";
      EXPECT_EQ(written_track()["id"], 1600000000);
    } else {
      EXPECT_LE(stored, now_s() - c.set_ago);
    }
  }
}

TEST_F(DashboardFeaturesTest, NoSetupWithoutEveryCondition) {
  tracks.add_track(venue("Ring", 1600000000, kHere));
  struct Case {
    const char* name;
    std::function<void(DashboardFeaturesTest&)> arrange;
    bool connect;
  };
  const std::vector<Case> cases = {
      {"auto-detection off",
       [](DashboardFeaturesTest& t) {
         t.config.trackConfig.autoDetect = 0;
         t.view->on_config_updated(t.config);
       },
       true},
      {"link not connected", [](DashboardFeaturesTest&) {}, false},
      {"another screen shown", [](DashboardFeaturesTest& t) { t.view->setVisible(false); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stop();
    config.trackConfig.autoDetect = 1;
    start(c.connect);
    c.arrange(*this);
    gps(1);
    EXPECT_EQ(sent("setTrackCfg"), 0);
    EXPECT_EQ(features()->track_setup(), nullptr);
    EXPECT_EQ(pref("last_selected_track_id"), "0");
    EXPECT_EQ(pref("last_selected_track_timestamp"), "0");
  }
  // With everything in place but the fix, a connect or a configuration event starts nothing either.
  stop();
  start();
  view->on_config_updated(config);
  link->found();
  settle();
  EXPECT_EQ(sent("setTrackCfg"), 0);
  // The fix completes the conditions.
  gps(1);
  EXPECT_EQ(sent("setTrackCfg"), 1);
}

TEST_F(DashboardFeaturesTest, AConnectOrAConfigurationEventRunsTheSetupWhenTheFixIsThere) {
  tracks.add_track(venue("Ring", 1600000000, kHere));
  config.trackConfig.autoDetect = 0;
  start();
  gps(1);
  EXPECT_EQ(sent("setTrackCfg"), 0);
  config.trackConfig.autoDetect = 1;
  view->on_config_written(config);
  EXPECT_EQ(sent("setTrackCfg"), 1);
  // A reconnect finds the track recently set.
  link->found();
  settle();
  EXPECT_EQ(sent("setTrackCfg"), 1);
  EXPECT_TRUE(log.contains("DashboardView: Nearby track was recently set, skipping auto configuration"));
}

TEST_F(DashboardFeaturesTest, TwoNearbyTracksAskAndTheChosenOneIsWrittenAddedAndStored) {
  tracks.add_track(venue("North", 1600000000, GeoPoint(kHere.latitude + 0.01, kHere.longitude)));
  tracks.add_track(venue("South", 1600000500, GeoPoint(kHere.latitude - 0.01, kHere.longitude)));
  start();
  gps(1);
  TrackBuilderView* wizard = features()->track_setup();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->current_screen(), "existing");
  EXPECT_EQ(sent("setTrackCfg"), 0) << "nothing before the user chose";
  ASSERT_NE(wizard->existing_browser(), nullptr);
  wizard->existing_browser()->press_row(0);
  EXPECT_EQ(features()->track_setup(), nullptr) << "the dialog closed with the choice";
  EXPECT_EQ(sent("setTrackCfg"), 1);
  EXPECT_EQ(sent("flashCfg"), 1);
  const std::string chosen = pref("last_selected_track_id");
  const auto track = tracks.get_track_by_id(chosen);
  ASSERT_TRUE(track) << chosen;
  EXPECT_EQ(written_track()["id"], track->short_id());
  EXPECT_TRUE(log.contains_text("DashboardView: setting track_map: "));
  // The self-dismissal of the closed dialog is gone with it.
  clock.advance(DashboardFeatures::TRACK_SETUP_DISMISS_SEC + 1);
  EXPECT_EQ(pref("last_selected_track_id"), chosen);
}

TEST_F(DashboardFeaturesTest, ADeclinedSetupIsNotAskedAgainWithinTheSearchRadius) {
  start();
  gps(1);
  TrackBuilderView* wizard = features()->track_setup();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->current_screen(), "intro") << "nothing near: the question whether to build one";
  wizard->on_track_creation_prompt(false);  // "No thanks"
  EXPECT_EQ(features()->track_setup(), nullptr);
  EXPECT_EQ(pref("last_selected_track_id"), "0");
  EXPECT_EQ(pref("last_selected_track_timestamp"), "0");
  EXPECT_EQ(GeoPoint::from_string(pref("user_cancelled_location")), kHere);

  // 5 km north of it: not again. 20 km away: asked again.
  gps(0);
  gps(1, GeoPoint(kHere.latitude + 5 * kDegPerKm, kHere.longitude));
  EXPECT_EQ(features()->track_setup(), nullptr);
  EXPECT_TRUE(log.contains("DashboardView: Still near the same location where the user last cancelled track "
                           "configuration. Not pestering again"));
  gps(0);
  gps(1, GeoPoint(kHere.latitude + 20 * kDegPerKm, kHere.longitude));
  ASSERT_NE(features()->track_setup(), nullptr);
  // "CLOSE" is a cancel too, at the new place.
  features()->close_track_setup();
  EXPECT_EQ(features()->track_setup(), nullptr);
  EXPECT_EQ(GeoPoint::from_string(pref("user_cancelled_location")),
            GeoPoint(kHere.latitude + 20 * kDegPerKm, kHere.longitude));
  EXPECT_EQ(sent("setTrackCfg"), 0);
}

// The status screen shows the logger's own track detection; the setup must not contradict it by asking
// about a track the logger has found in its database (the catalogue may have none near).
TEST_F(DashboardFeaturesTest, ALoggerThatReportsItsTrackIsNotAskedAbout) {
  start();
  auto track_status = [&](int status, int qual) {
    Json s = {{"status",
               {{"track", {{"status", status}, {"trackId", status ? 4711 : 0}, {"inLap", 0}, {"armed", 1}}},
                {"GPS", {{"qual", qual}, {"lat", kHere.latitude}, {"lon", kHere.longitude}}}}}};
    link->fake.send_line(json::to_wire(s));
    // The marker's echo comes after the status: its listeners have run once the echo is back.
    ASSERT_TRUE(link->sync());
    ASSERT_EQ(features()->gps_sample().gps_qual, qual);
    clock.tick();
  };
  // The fix comes with the logger's detection: nothing is asked, nothing written.
  track_status(2, 1);
  EXPECT_EQ(features()->track_setup(), nullptr);
  EXPECT_TRUE(log.contains_text("DashboardView: the logger reports its track (2), skipping auto configuration"));

  // The fix came first and the setup is up; the logger's detection a moment later takes it away without
  // a cancel being stored.
  track_status(0, 0);
  track_status(0, 1);
  ASSERT_NE(features()->track_setup(), nullptr);
  track_status(2, 1);
  EXPECT_EQ(features()->track_setup(), nullptr);
  EXPECT_EQ(pref("user_cancelled_location"), "0,0");
  EXPECT_EQ(sent("setTrackCfg"), 0);

  // A track status or a GPS quality no int holds is ignored (converting it would be undefined).
  for (const double bad : {1e300, -1e300, 9223372036854775808.0, 2147483648.0}) {
    Json s = {{"status", {{"track", {{"status", bad}}}, {"GPS", {{"qual", bad}, {"lat", 0}, {"lon", 0}}}}}};
    link->fake.send_line(json::to_wire(s));
    ASSERT_TRUE(link->sync());
    EXPECT_EQ(features()->gps_sample().gps_qual, 1) << bad;
  }
  EXPECT_EQ(log.count_containing("DashboardView: ignoring a track status out of range"), 4u);
  EXPECT_EQ(log.count_containing("DashboardView: ignoring a GPS status with its quality out of range"), 4u);

  // Once the user chose to build a track, the detection leaves the wizard alone.
  track_status(0, 0);
  track_status(0, 1);
  TrackBuilderView* wizard = features()->track_setup();
  ASSERT_NE(wizard, nullptr);
  wizard->on_track_creation_prompt(true);
  track_status(2, 1);
  EXPECT_EQ(features()->track_setup(), wizard);
}

TEST_F(DashboardFeaturesTest, AnUntouchedDialogClosesAfterTenSecondsStoringNothing) {
  start();
  gps(1);
  ASSERT_NE(features()->track_setup(), nullptr);
  clock.advance(DashboardFeatures::TRACK_SETUP_DISMISS_SEC - 0.5);
  EXPECT_NE(features()->track_setup(), nullptr);
  clock.advance(0.5);
  EXPECT_EQ(features()->track_setup(), nullptr) << "dismissed by time";
  EXPECT_EQ(pref("last_selected_track_id"), "0");
  EXPECT_EQ(pref("last_selected_track_timestamp"), "0");
  EXPECT_EQ(pref("user_cancelled_location"), "0,0");

  // Not a cancel: the next trigger asks again. Choosing to build a track stops the clock.
  gps(0);
  gps(1);
  TrackBuilderView* wizard = features()->track_setup();
  ASSERT_NE(wizard, nullptr);
  wizard->on_track_creation_prompt(true);  // "Let's go"
  EXPECT_EQ(wizard->current_screen(), "track_type");
  clock.advance(3 * DashboardFeatures::TRACK_SETUP_DISMISS_SEC);
  EXPECT_EQ(features()->track_setup(), wizard);
}

TEST_F(DashboardFeaturesTest, ABuiltTrackIsAddedToTheCatalogueAndWritten) {
  start();
  gps(1);
  TrackBuilderView* wizard = features()->track_setup();
  ASSERT_NE(wizard, nullptr);
  wizard->on_track_creation_prompt(true);
  wizard->on_track_type_selected(TrackBuilderView::TRACK_TYPE_POINT_POINT);
  TrackMapCreatorScreen* walk = wizard->map_creator();
  ASSERT_NE(walk, nullptr);
  walk->on_location(kHere);
  walk->press_start();
  const GeoPoint finish(kHere.latitude + 0.5 * kDegPerKm, kHere.longitude);
  walk->on_location(finish);
  walk->press_finish();
  walk->press_finish();  // "Next >"
  wizard->customization()->set_track_name("Car park");
  wizard->customization()->finish();
  EXPECT_EQ(features()->track_setup(), nullptr);
  const std::string id = pref("last_selected_track_id");
  const auto stored = tracks.get_track_by_id(id);
  ASSERT_TRUE(stored) << id;
  EXPECT_EQ(stored->name, "Car park");
  EXPECT_EQ(sent("setTrackCfg"), 1);
  const Json written = written_track();
  EXPECT_EQ(written["type"], TRACK_TYPE_STAGE);
  EXPECT_EQ(written["fin"], finish.toJson());
  EXPECT_EQ(sent("flashCfg"), 1);
}

TEST_F(DashboardFeaturesTest, TheDialogShowsTheWizardWithOnlyCloseWhichCancels) {
  start(true, true);
  gps(1);
  ASSERT_NE(features()->track_setup(), nullptr);
  QObject* dialog = features()->track_setup_dialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(test::wait_opened(dialog));
  EXPECT_EQ(dialog->property("title").toString(), "Race track setup");
  auto* close = dialog->findChild<QQuickItem*>(QStringLiteral("dialogButton_CLOSE"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(dialog->findChild<QQuickItem*>(QStringLiteral("dialogButton_OK")), nullptr);
  // The wizard's look goes with the wizard.
  auto* intro = features()->track_setup()->findChild<QQuickItem*>(QStringLiteral("builder_intro"));
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(intro->isVisible()) << "nothing near: the question";
  fixture->grab(QStringLiteral("dashboard_track_setup"));
  test::click_item(close);
  EXPECT_EQ(features()->track_setup(), nullptr);
  EXPECT_TRUE(test::wait_closed(dialog));
  EXPECT_EQ(GeoPoint::from_string(pref("user_cancelled_location")), kHere);
}

// ---------------------------------------------------------------------------------------- pit-to-car

TEST_F(DashboardFeaturesTest, ACloudMessageIsShownAndRelayedButOneFromTheLoggerIsNotSentBack) {
  start();
  CloudSource cloud;
  const Json message = {{"alertmessage", {{"id", 7}, {"message", "Box this lap\r{\"flashCfg\":null}"}, {"priority", 1}}}};
  link->dispatcher.dispatch_msg(message, &cloud);
  EXPECT_EQ(sent("flashCfg"), 0) << "a control character never ends the relayed command early";
  ASSERT_EQ(link->lines_of("alertmessage").size(), 1u);
  EXPECT_EQ(Json::parse(link->lines_of("alertmessage").front()),
            Json::parse(R"({"alertmessage":{"id":7,"message":"Box this lap\r{\"flashCfg\":null}","priority":true,"fwd":false}})"));
  PopupAlertView* bar = view->alert_bar();
  ASSERT_TRUE(test::wait_until([&] { clock.tick(); return !bar->get_active_alerts().empty(); }, 10s, "the alert"));
  AlertScreen* shown = bar->get_active_alerts().front();
  EXPECT_EQ(shown->key(), "vantri_7");
  EXPECT_EQ(shown->source(), &cloud);
  EXPECT_TRUE(shown->high_priority());
  EXPECT_EQ(shown->msg_id(), 7);
  EXPECT_EQ(shown->timeout(), std::optional<double>(60));
  clock.tick();
  ASSERT_FALSE(cloud.messages().empty());
  EXPECT_EQ(cloud.messages().front(), Json::parse(R"({"alertmsgAck":{"id":7}})")) << "acknowledged to the cloud";

  // From the logger, priority 2, a time-out that is no number: shown normal, without time-out, not relayed.
  settings->userPrefs().set_pref("dashboard_preferences", "pittocaralerts_timeout", "soon");
  link->fake.send_line(R"({"alertmessage":{"id":8,"message":"Pit now","priority":2}})");
  ASSERT_TRUE(test::wait_until([&] { clock.tick(); return bar->get_active_alerts().size() == 2; }, 10s, "second alert"));
  AlertScreen* second = bar->get_active_alerts().back();
  EXPECT_EQ(second->key(), "vantri_8");
  EXPECT_EQ(second->source(), link->api.get());
  EXPECT_FALSE(second->high_priority());
  EXPECT_EQ(second->timeout(), std::nullopt);
  EXPECT_EQ(sent("alertmessage"), 1) << "only the cloud's message went to the logger";
}

TEST_F(DashboardFeaturesTest, MalformedOrSwitchedOffMessagesAreDropped) {
  start();
  CloudSource cloud;
  std::vector<Json> messages;
  for (const char* text : {R"({"alertmessage":{}})", R"({"alertmessage":"Box"})", R"({"alertmessage":{"message":"Box"}})",
                           R"({"alertmessage":{"id":"7","message":"Box"}})", R"({"alertmessage":{"id":7}})",
                           R"({"alertmessage":{"id":7,"message":3}})"}) {
    messages.push_back(Json::parse(text));
  }
  // Ids no whole number holds: converting them would be undefined, and no answer could name them.
  for (const double id : {1e300, -1e300, 9223372036854775808.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()}) {
    messages.push_back(Json{{"alertmessage", {{"id", id}, {"message", "Box"}, {"priority", 1}}}});
  }
  for (const Json& message : messages) {
    SCOPED_TRACE(message.dump());
    const std::size_t warnings = log.count_containing("DashboardView: got malformed alert message: ");
    link->dispatcher.dispatch_msg(message, &cloud);
    EXPECT_EQ(log.count_containing("DashboardView: got malformed alert message: "), warnings + 1);
  }
  settings->userPrefs().set_pref("dashboard_preferences", "pittocaralerts_enabled", "0");
  link->dispatcher.dispatch_msg(Json::parse(R"({"alertmessage":{"id":9,"message":"Box","priority":1}})"), &cloud);
  settle();
  EXPECT_EQ(sent("alertmessage"), 0);
  EXPECT_TRUE(view->alert_bar()->get_active_alerts().empty());
  EXPECT_TRUE(cloud.messages().empty());
}

// ---------------------------------------------------------------------------------------- logger buttons

TEST_F(DashboardFeaturesTest, LoggerButtonsPageAndAnswerButACloudButtonDoesNothing) {
  settings->userPrefs().set_pref_dict("dashboard", "p1", {{"dash_type", "freeform"}, {"dash_name", "One"}});
  settings->userPrefs().set_pref_dict("dashboard", "p2", {{"dash_type", "freeform"}, {"dash_name", "Two"}});
  settings->userPrefs().set_pref("dashboard_preferences", "last_dash_screen", "p1");
  start();
  ASSERT_EQ(view->current_screen()->page_key, "p1");
  auto press = [&](int id, int state, MessageSource* from = nullptr) {
    const Json msg = {{"button", {{"id", id}, {"state", state}}}};
    if (from) {
      link->dispatcher.dispatch_msg(msg, from);
    } else {
      link->fake.send_line(json::to_wire(msg));
    }
    EXPECT_TRUE(link->sync());
    for (int i = 0; i < 60; ++i) clock.advance(1.0 / 60);
  };
  press(1, 0);
  EXPECT_EQ(view->current_screen()->page_key, "p1") << "a release does nothing";
  CloudSource cloud;
  press(1, 1, &cloud);
  EXPECT_EQ(view->current_screen()->page_key, "p1") << "a button through the cloud does nothing";
  press(1, 1);
  EXPECT_EQ(view->current_screen()->page_key, "p2");
  press(0, 1);
  EXPECT_EQ(view->current_screen()->page_key, "p1");
  press(2, 1);  // no alert shown: nothing
  press(7, 1);

  // Id 2 answers the shown alert, to its source.
  link->fake.send_line(R"({"alertmessage":{"id":4,"message":"Box?","priority":0}})");
  ASSERT_TRUE(test::wait_until([&] { clock.tick(); return !view->alert_bar()->get_active_alerts().empty(); }, 10s, "alert"));
  press(2, 1, &cloud);
  EXPECT_EQ(link->fake.logger().count("alertmsgReply"), 0);
  press(2, 1);
  ASSERT_TRUE(test::wait_until([&] { return link->fake.logger().count("alertmsgReply") == 1; }, 10s, "the answer"));
  EXPECT_EQ(Json::parse(link->lines_of("alertmsgReply").front())["alertmsgReply"]["message"], "YES");

  // Switched off: the logger's buttons do nothing.
  settings->userPrefs().set_pref("dashboard_preferences", "remote_dash_nav_enabled", "0");
  press(1, 1);
  EXPECT_EQ(view->current_screen()->page_key, "p1");
}

}  // namespace dashboard_features_test
}  // namespace velquist
