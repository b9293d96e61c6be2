// The dashboard screen with bare parts (no look) on a real data bus: metadata offered again rebuilds
// nothing, samples reach the live lap from the link's thread, the removed count, the data-source answers,
// page building from stored pages and the defaults file, the pages' video source, refresh, the alert
// thread's passes and a popup raised by a rule on a streamed channel (posted to the GUI thread only when it
// changes).
#include "views/dashboard/dashboard_view.h"

#include "alerts/alert_action.h"
#include "alerts/alert_rule.h"
#include "dashboard/alert_runner.h"
#include "databus/databus.h"
#include "databus/sample.h"
#include "settings/system_settings.h"
#include "support/channel_meta_builder.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "tracks/track_manager.h"
#include "widgets/analysis/analysis_widget.h"
#include "uix/widget_cache.h"
#include "util/gui_thread.h"
#include "views/analysis/analysis_page.h"
#include "views/analysis/analysiscarousel.h"
#include "views/dashboard/popup_alert_view.h"
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/base_gauge.h"

#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <thread>

namespace velquist {
namespace dashboard_view_test {

using namespace std::chrono_literals;

// Decoded samples for the bus, as the link's receive thread hands them over.
class Feed {
 public:
  explicit Feed(std::initializer_list<const char*> names) {
    for (const char* n : names) metas.channel_metas.push_back(test::meta({{"nm", n}, {"sr", 50}}));
    sample.set_metas(metas);
  }
  Sample& with(std::initializer_list<double> values) {
    Json d = Json::array();
    std::uint32_t word = 0;
    int k = 0;
    for (double v : values) {
      d.push_back(v);
      word |= 1u << k++;
    }
    d.push_back(word);
    sample.processData(d);
    return sample;
  }
  ChannelMetaCollection metas;
  Sample sample;
};

ChannelMetaMap metas(std::initializer_list<const char*> names) {
  ChannelMetaMap m;
  for (const char* n : names) m.set(n, test::meta({{"nm", n}, {"ut", "u"}, {"sr", 10}}));
  return m;
}

class DashboardViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = test::TempSettings::make(dir);
  }
  void TearDown() override {
    view.reset();
    settings.reset();
    WidgetCache::clear();
  }
  void make_view() {
    view = std::make_unique<DashboardView>();
    view->setSize({1280, 720});
    view->init({nullptr, &tracks, nullptr, nullptr, &bus, settings.get(), nullptr, {}});
  }
  void store_page(const std::string& key, const Json& config) {
    settings->userPrefs().set_pref_dict("dashboard", key, config);
  }
  std::vector<std::string> page_names() const {
    std::vector<std::string> out;
    for (auto* p : view->carousel()->slides()) out.push_back(p->dash_name());
    return out;
  }
  // Runs the bus update on a thread of its own, as the link's receive thread does.
  void on_link_thread(const std::function<void()>& fn) { std::thread(fn).join(); }
  // Until the live lap holds `n` rows: the hand-over, then the rebuild of the next frame.
  bool wait_for_rows(std::size_t n) {
    return test::wait_until(
        [&] {
          clock.tick();
          return view->live()->lap() && view->live()->lap()->length() == n;
        },
        10s, "live rows");
  }

  // The bus hands out new metadata with the next sample, and the buffer is built on the frame after it: that
  // first sample may come before the buffer and be dropped. Returns the rows the buffer then holds.
  std::size_t start_stream(Feed& feed, std::initializer_list<double> first) {
    on_link_thread([&] {
      bus.update_channel_meta(feed.metas);
      bus.update_samples(feed.with(first));
    });
    EXPECT_TRUE(test::wait_until([&] { clock.tick(); return view->live()->lap() != nullptr; }, 10s, "live lap"));
    settle();
    return view->live()->lap() ? view->live()->lap()->length() : 0;
  }

  // Everything posted to the GUI thread before this call has run when it returns (posts run in order).
  void settle() {
    auto seen = std::make_shared<std::atomic<bool>>(false);
    post_to_gui([seen] { *seen = true; });
    EXPECT_TRUE(test::wait_until([&] { return seen->load(); }, 10s, "marker"));
  }

  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  TrackManager tracks;
  DataBus bus;
  std::unique_ptr<DashboardView> view;
};

TEST_F(DashboardViewTest, MetadataOfferedAgainRebuildsNothingAndEmptyMetadataIsOnlyCached) {
  make_view();
  view->on_meta(metas({"RPM", "Speed"}));
  clock.tick();
  EXPECT_EQ(view->live()->rebuilds(), 1);
  // The logger resends the same channels; a different channel type alone is no change either.
  ChannelMetaMap again = metas({"RPM", "Speed"});
  again.find("RPM")->type = CHANNEL_TYPE_GPS;
  on_link_thread([&] { view->on_meta(again); });
  ASSERT_TRUE(test::wait_until([&] { clock.tick(); return view->live()->cached_channel_metas().size() == 2; }, 10s, "cache"));
  settle();
  clock.tick();
  EXPECT_EQ(view->live()->rebuilds(), 1);
  const Json stored = Json::parse(settings->userPrefs().get_pref("dashboard_preferences", "last_channel_meta", ""));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["nm"], "RPM");
  EXPECT_EQ(stored[1]["ut"], "u");

  // A changed unit rebuilds; empty metadata is stored but leaves the buffer alone.
  ChannelMetaMap changed = metas({"RPM", "Speed"});
  changed.find("Speed")->units = "mph";
  view->on_meta(changed);
  clock.tick();
  EXPECT_EQ(view->live()->rebuilds(), 2);
  view->on_meta({});
  clock.tick();
  EXPECT_EQ(view->live()->rebuilds(), 2);
  EXPECT_EQ(settings->userPrefs().get_pref("dashboard_preferences", "last_channel_meta", ""), "[]");
  EXPECT_EQ(view->get_channel_list().size(), 2u);
}

TEST_F(DashboardViewTest, ChannelDataAnswersOnTheNextFrameWithTheStarEndingTheWalk) {
  make_view();
  test::LogCapture log;
  int calls = 0;
  ChannelResults got;
  auto callback = [&](const ChannelResults& r) {
    ++calls;
    got = r;
  };
  view->get_channel_data(SourceRef(0, "live"), {"RPM"}, callback, {});
  clock.tick();
  EXPECT_EQ(calls, 0) << "no live lap: no answer";
  EXPECT_TRUE(log.contains_text("DashboardView: could not find channel data for source_ref"));

  view->on_meta(metas({"Interval", "RPM", "Speed"}));
  clock.tick();
  view->get_channel_data(SourceRef(0, "live"), {"Nope", "Speed", "*", "Missing"}, callback, {});
  EXPECT_EQ(calls, 0) << "never from inside the call";
  clock.tick();
  ASSERT_EQ(calls, 1);
  std::vector<std::string> keys;
  for (const auto& [k, v] : got) keys.push_back(k);
  // Speed keeps its requested place; '*' adds the rest in buffer order and ends the walk.
  EXPECT_EQ(keys, (std::vector<std::string>{"Speed", "Interval", "RPM"}));
  EXPECT_EQ(got.find("RPM")->get(), view->live()->lap()->find("RPM").get()) << "the buffer's own series";
  EXPECT_EQ(log.count_containing("DashboardView: Channel Nope not found for source_ref"), 1u);
  EXPECT_EQ(log.count_containing("Missing"), 0u);

  // Those channels stood in for a logger's (a configuration's, while none is connected): a gauge's channel
  // they lack is what the screen expects then, a debug line. The logger's own list lacking it is a fault.
  const auto warned = [&] {
    const auto lines = log.texts(spdlog::level::warn);
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("Channel Nope not found") != std::string::npos; });
  };
  EXPECT_EQ(warned(), 0);
  view->on_enter();
  Feed feed{"Interval", "RPM", "Speed"};
  start_stream(feed, {0, 4000, 90});
  view->get_channel_data(SourceRef(0, "live"), {"Nope"}, callback, {});
  clock.tick();
  EXPECT_EQ(warned(), 1);
}

TEST_F(DashboardViewTest, SamplesFromTheLinkThreadFillTheLiveLapAndOnlyRealDropsCountAsRemoved) {
  make_view();
  view->on_enter();
  Feed feed{"Interval", "RPM"};
  on_link_thread([&] {
    bus.update_channel_meta(feed.metas);
    bus.update_samples(feed.with({0, 4000}));
  });
  ASSERT_TRUE(test::wait_until([&] { clock.tick(); return view->live()->lap() != nullptr; }, 10s, "buffer"));
  settle();
  // The first sample may have come before the buffer: it is then dropped.
  const std::size_t rows = view->live()->lap()->length();
  ASSERT_EQ(view->live()->updates().first, rows);
  int i = 1;
  for (int chunk = 1; chunk <= 5; ++chunk) {
    on_link_thread([&] {
      for (int k = 0; k < 101; ++k, ++i) bus.update_samples(feed.with({double(i), 4000.0 + i}));
    });
    ASSERT_TRUE(test::wait_until([&] { return view->live()->updates().first == rows + 101u * chunk; }, 10s, "samples"));
  }
  EXPECT_EQ(view->live()->lap()->length(), LapData::MAX_LENGTH);
  // Only appends to a full buffer drop a value; the one that fills it drops none.
  EXPECT_EQ(view->live()->updates().second, rows + 505 - LapData::MAX_LENGTH);
  EXPECT_DOUBLE_EQ(*view->live()->lap()->find("RPM")->values->back(), 4505);
}

// Hidden, the dashboard goes on filling its live lap but tells its pages nothing, so no gauge draws; shown
// again it tells them at once what came and went, never more new values than the buffer holds (a gauge
// takes that many from the buffer's end), so they are left holding what the buffer holds.
TEST_F(DashboardViewTest, HiddenItTellsItsPagesNothingAndShownAgainWhatTheBufferHolds) {
  make_view();
  view->on_enter();
  Feed feed{"Interval", "RPM"};
  start_stream(feed, {0, 4000});
  double t = 1;
  auto stream = [&](int samples) {
    on_link_thread([&] {
      for (int k = 0; k < samples; ++k, ++t) bus.update_samples(feed.with({t, 4000 + t}));
    });
    return test::wait_until(
        [&] {
          clock.tick();
          const auto& rpm = *view->live()->lap()->find("RPM")->values;
          return !rpm.empty() && rpm.back() == 4000 + t - 1;
        },
        10s, "the samples in the live lap");
  };
  ASSERT_TRUE(stream(10));
  settle();
  for (const int samples : {100, int(LapData::MAX_LENGTH) + 50}) {
    SCOPED_TRACE(samples);
    view->setVisible(false);
    const auto told = view->live()->updates();
    const std::size_t length = view->live()->lap()->length();
    ASSERT_TRUE(stream(samples));
    settle();
    EXPECT_EQ(view->live()->updates(), told) << "nothing told while hidden";
    view->setVisible(true);
    const std::size_t now = view->live()->lap()->length();
    const std::size_t appended = view->live()->updates().first - told.first;
    const std::size_t removed = view->live()->updates().second - told.second;
    EXPECT_EQ(appended, std::min<std::size_t>(samples, now));
    EXPECT_EQ(length + appended - removed, now);
  }
  EXPECT_EQ(view->live()->lap()->length(), LapData::MAX_LENGTH);
}

// Batches that come within one frame (the link hands each sample over as the GUI thread takes the last)
// move the read-outs once, on the frame, to the newest sample.
TEST_F(DashboardViewTest, TheReadOutsMoveOnceAFrameToTheNewestSample) {
  const Json analog = {{"center_x", 0.5}, {"center_y", 0.5}, {"size_hint_x", 0.5}, {"size_hint_y", 0.5},
                       {"config", {{"Gauge Type", {{"gauge", "Analog"}}}, {"Channel", {{"channel", "RPM"}}}}}};
  store_page("p", {{"dash_type", "freeform"}, {"dash_name", "One"}, {"gauges", {analog}}});
  make_view();
  view->on_enter();
  Feed feed{"RPM"};
  start_stream(feed, {1000});
  auto* page = dynamic_cast<BaseConfigurableAnalysisPage*>(view->current_screen());
  ASSERT_TRUE(page);
  ASSERT_EQ(page->cells().size(), 1u);
  AnalogGauge* dial = nullptr;
  ASSERT_TRUE(test::wait_until(
      [&] {
        clock.advance(0.1);
        dial = dynamic_cast<AnalogGauge*>(page->cells().front()->current_gauge());
        return dial && dial->active_laps_count() == 1;
      },
      10s, "the dial's live lap"));
  clock.advance(AnalogGauge::EARLY_PERIOD);
  settle();
  int moves = 0;
  QObject counting;  // the count ends with the test, before the dial goes
  QObject::connect(dial, &AnalogGauge::dialChanged, &counting, [&] { ++moves; });
  for (double rpm : {2000.0, 3000.0, 4000.0}) {
    on_link_thread([&] { bus.update_samples(feed.with({rpm})); });
    settle();  // each sample its own batch
  }
  EXPECT_EQ(moves, 0) << "nothing moves before the frame";
  clock.tick();
  EXPECT_EQ(moves, 1);
  EXPECT_DOUBLE_EQ(dial->current_value(LiveLap::source()), 4000);
  clock.tick();
  EXPECT_EQ(moves, 1) << "a frame without samples moves nothing";
}

TEST_F(DashboardViewTest, StoredPagesAreBuiltByNameUnknownTypesRemovedAndLocksTakenFromTheEntry) {
  store_page("b_page", {{"dash_type", "flowgauge"}, {"dash_name", "Beta"}, {"locked", true}});
  store_page("a_bogus", {{"dash_type", "hologram"}, {"dash_name", "Alpha"}});
  store_page("c_page", {{"dash_type", "freeform"}, {"dash_name", "Alpha"}});
  store_page("d_page", {{"dash_type", "freeform"}, {"dash_name", "Alpha"}});
  settings->userPrefs().set_pref("dashboard_preferences", "last_dash_screen", "nowhere");
  make_view();
  test::LogCapture log;
  view->on_enter();
  EXPECT_EQ(page_names(), (std::vector<std::string>{"Alpha", "Alpha", "Beta"}));
  EXPECT_EQ(view->carousel()->slides()[0]->page_key, "c_page") << "equal names keep their stored order";
  EXPECT_TRUE(log.contains("DashboardView: could not restore unknown dashboard type hologram"));
  EXPECT_EQ(settings->userPrefs().get_pref_section("dashboard")->count("a_bogus"), 0u);
  EXPECT_FALSE(view->carousel()->slides()[0]->locked()) << "missing: unlocked";
  // An unknown last page shows the last page built, and becomes the stored one.
  EXPECT_EQ(view->current_screen()->page_key, "b_page");
  EXPECT_TRUE(view->current_screen()->locked());
  EXPECT_TRUE(view->carousel()->swipe_enabled());
  EXPECT_EQ(settings->userPrefs().get_pref("dashboard_preferences", "last_dash_screen", ""), "b_page");
  ASSERT_NE(view->pitstop_timer(), nullptr);
}

TEST_F(DashboardViewTest, WithNothingStoredTheDefaultPagesAreStoredAndTheFiveGaugePageShown) {
  make_view();
  view->on_enter();
  const auto section = settings->userPrefs().get_pref_section("dashboard");
  EXPECT_GE(section->size(), 2u);
  EXPECT_EQ(section->count("5x_gauge_view"), 1u);
  EXPECT_EQ(view->pages().size(), section->size());
  EXPECT_EQ(view->current_screen()->page_key, "5x_gauge_view");
}

// Prepared while hidden (as the application builds it ahead): the pages, then the gauges of the page shown
// first are there, and nothing listens yet; the first showing adds the listeners and shows that page.
TEST_F(DashboardViewTest, APreparedDashboardHasItsFirstPageBuiltAndListensOnlyOnceShown) {
  const Json digital = {{"center_x", 0.5}, {"center_y", 0.5}, {"size_hint_x", 0.5}, {"size_hint_y", 0.5},
                        {"config", {{"Gauge Type", {{"gauge", "Digital"}}}, {"Channel", {{"channel", "RPM"}}}}}};
  // Without a page last shown, the last one by name comes first.
  store_page("p1", {{"dash_type", "flowgauge"}, {"dash_name", "One"}});
  store_page("p2", {{"dash_type", "freeform"}, {"dash_name", "Two"}, {"gauges", {digital}}});
  make_view();
  // The application takes the two steps on turns of their own.
  view->prepare_pages();
  EXPECT_EQ(page_names(), (std::vector<std::string>{"One", "Two"}));
  auto* first = dynamic_cast<BaseConfigurableAnalysisPage*>(view->current_screen());
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->is_initialized());
  view->prepare_first_page();
  EXPECT_TRUE(first->is_initialized());
  EXPECT_EQ(first->cells().size(), 1u);
  EXPECT_FALSE(first->is_visible());
  EXPECT_FALSE(view->is_set_up());
  EXPECT_EQ(bus.meta_listener_count(), 0u);
  EXPECT_EQ(bus.sample_listener_count(), 0u);
  EXPECT_EQ(view->pitstop_timer(), nullptr);

  view->on_enter();
  EXPECT_EQ(view->current_screen(), first) << "the page prepared is the one shown";
  EXPECT_TRUE(first->is_visible());
  EXPECT_EQ(first->cells().size(), 1u) << "built once";
  EXPECT_EQ(bus.meta_listener_count(), 1u);
  EXPECT_EQ(bus.sample_listener_count(), 1u);
  EXPECT_NE(view->pitstop_timer(), nullptr);
}

TEST_F(DashboardViewTest, RefreshRebuildsThePagesButNotTheListenersOrThePitStopTimer) {
  store_page("p1", {{"dash_type", "freeform"}, {"dash_name", "One"}});
  make_view();
  view->on_enter();
  auto* timer = view->pitstop_timer();
  store_page("p2", {{"dash_type", "flowgauge"}, {"dash_name", "Two"}});
  view->refresh_dashboard();
  view->refresh_dashboard();
  EXPECT_EQ(page_names(), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(view->pages().size(), 2u);
  EXPECT_EQ(bus.meta_listener_count(), 1u);
  EXPECT_EQ(bus.sample_listener_count(), 1u);
  EXPECT_EQ(view->pitstop_timer(), timer);
  // One listener: one sample appends one row.
  Feed feed{"RPM"};
  const std::size_t rows = start_stream(feed, {2900});
  on_link_thread([&] { bus.update_samples(feed.with({3000})); });
  ASSERT_TRUE(wait_for_rows(rows + 1));
  on_link_thread([&] { bus.update_samples(feed.with({3100})); });
  ASSERT_TRUE(wait_for_rows(rows + 2));
  settle();
  EXPECT_EQ(view->live()->lap()->length(), rows + 2);
}

TEST_F(DashboardViewTest, RestoredAndRebuiltPagesHandTheirGaugesTheCameraAddressesOfThePreference) {
  settings->userPrefs().set_pref("dashboard_preferences", "camera_preferences",
                                 "{'0': 'rtsp://127.0.0.1:8554/front', '1': '/dev/video0'}");
  const Json digital = {{"center_x", 0.5}, {"center_y", 0.5}, {"size_hint_x", 0.5}, {"size_hint_y", 0.5},
                        {"config", {{"Gauge Type", {{"gauge", "Digital"}}}, {"Channel", {{"channel", "Speed"}}}}}};
  store_page("cams", {{"dash_type", "freeform"}, {"dash_name", "Cams"}, {"locked", true}, {"gauges", {digital}}});
  make_view();
  ASSERT_NE(view->video_source(), nullptr);
  view->on_enter();
  auto gauges_of_current_page = [&] {
    std::vector<BaseGauge*> out;
    auto* page = dynamic_cast<BaseConfigurableAnalysisPage*>(view->current_screen());
    if (!page) return out;
    EXPECT_EQ(page->datastore_wrapper, view->video_source());
    for (AnalysisWidget* cell : page->cells()) {
      if (cell->current_gauge()) out.push_back(cell->current_gauge());
    }
    return out;
  };
  std::vector<BaseGauge*> gauges = gauges_of_current_page();
  ASSERT_EQ(gauges.size(), 1u);
  DatastoreWrapper* source = gauges[0]->datastore_wrapper();
  ASSERT_EQ(source, view->video_source());
  EXPECT_EQ(source->get_video_data(std::nullopt, 0), (Json{{"url", "rtsp://127.0.0.1:8554/front"}, {"time offset", 0}}));
  EXPECT_EQ(source->get_video_data(std::nullopt, 1)["url"], "/dev/video0");
  // The rebuilt pages of a refresh get the same source, which reads the preference as it is now.
  settings->userPrefs().set_pref("dashboard_preferences", "camera_preferences", "{'0': '/dev/video2'}");
  view->refresh_dashboard();
  gauges = gauges_of_current_page();
  ASSERT_EQ(gauges.size(), 1u);
  ASSERT_EQ(gauges[0]->datastore_wrapper(), view->video_source());
  EXPECT_EQ(gauges[0]->datastore_wrapper()->get_video_data(std::nullopt, 0)["url"], "/dev/video2");
  EXPECT_EQ(gauges[0]->datastore_wrapper()->get_video_data(std::nullopt, 1), Json::object());
}

// The alert passes start with the dashboard's first showing (a dashboard built ahead runs none) and end
// with its shutdown.
TEST_F(DashboardViewTest, AlertPassesRunFromTheFirstShowingToTheShutdown) {
  make_view();
  view->prepare_pages();
  view->prepare_first_page();
  for (int i = 0; i < 10; ++i) clock.advance(AlertRunner::INTERVAL);
  EXPECT_EQ(view->alert_runner()->passes(), 0) << "built and prepared, never shown";
  view->on_enter();
  ASSERT_TRUE(test::wait_until([&] { clock.advance(AlertRunner::INTERVAL); return view->alert_runner()->passes() >= 3; },
                               10s, "alert passes"));
  view->shutdown();
  EXPECT_FALSE(view->alert_runner()->running());
  const long long passes = view->alert_runner()->passes();
  // shutdown joined the alert thread: no pass can follow, however far the clock moves.
  for (int i = 0; i < 10; ++i) clock.advance(AlertRunner::INTERVAL);
  settle();
  EXPECT_EQ(view->alert_runner()->passes(), passes);
}

TEST_F(DashboardViewTest, AGreaterOrEqualRuleOnAStreamedChannelRaisesItsPopupWithinAFewPasses) {
  auto popup = std::make_shared<PopupAlertAction>("Shift!", "triangle");
  auto rule = std::make_shared<AlertRule>(true, ">=", 7000, nullptr, 0, 0,
                                          std::vector<std::shared_ptr<BaseAlertAction>>{popup});
  settings->userPrefs().set_alertrules("RPM", std::make_shared<AlertRuleCollection>("RPM", std::vector{rule}));
  make_view();
  view->on_enter();
  Feed feed{"Interval", "RPM"};
  const std::size_t rows = start_stream(feed, {0, 4900});
  on_link_thread([&] { bus.update_samples(feed.with({1, 5000})); });
  ASSERT_TRUE(wait_for_rows(rows + 1));
  for (int i = 0; i < 5; ++i) clock.advance(AlertRunner::INTERVAL);
  settle();
  EXPECT_TRUE(view->alert_bar()->get_active_alerts().empty()) << "below the threshold";
  EXPECT_EQ(view->alert_runner()->posts(), 0) << "passes that change nothing post nothing to the GUI thread";

  on_link_thread([&] { bus.update_samples(feed.with({2, 7200})); });
  ASSERT_TRUE(wait_for_rows(rows + 2));
  const long long crossing = view->alert_runner()->passes();
  ASSERT_TRUE(test::wait_until(
      [&] {
        clock.advance(AlertRunner::INTERVAL);
        return !view->alert_bar()->get_active_alerts().empty();
      },
      10s, "popup shown"));
  EXPECT_LE(view->alert_runner()->passes() - crossing, 6);
  const auto shown = view->alert_bar()->get_active_alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->key(), "RPM");
  EXPECT_EQ(shown[0]->popup_alertaction(), popup);
  for (int i = 0; i < 5; ++i) clock.advance(AlertRunner::INTERVAL);
  EXPECT_EQ(view->alert_runner()->posts(), 1) << "the raised popup is posted once";

  // Back below: the engine withdraws the popup and the bar lets it go.
  on_link_thread([&] { bus.update_samples(feed.with({3, 5000})); });
  ASSERT_TRUE(wait_for_rows(3));
  ASSERT_TRUE(test::wait_until(
      [&] {
        clock.advance(AlertRunner::INTERVAL);
        return view->alert_bar()->get_active_alerts().empty();
      },
      10s, "popup removed"));
  EXPECT_EQ(view->alert_runner()->posts(), 2);
}

}  // namespace dashboard_view_test
}  // namespace velquist
