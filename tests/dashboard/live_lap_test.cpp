// The dashboard's live lap on the manual frame clock, fed as the link's receive thread feeds it: a burst held
// back while the screen is hidden and told once when shown, new channels in the middle of a burst, a stalled
// GUI thread, and the cached channel list taken while the bus has none.
#include "dashboard/live_lap.h"

#include "databus/databus.h"
#include "databus/sample.h"
#include "support/channel_meta_builder.h"
#include "support/log_capture.h"
#include "support/frame_clock.h"
#include "support/temp_settings.h"
#include "support/wait.h"
#include "util/gui_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <thread>

namespace velquist {
namespace live_lap_test {

using namespace std::chrono_literals;

ChannelMetaMap metas(std::initializer_list<const char*> names, const char* units = "u") {
  ChannelMetaMap m;
  for (const char* n : names) m.set(n, test::meta({{"nm", n}, {"ut", units}, {"sr", 50}}));
  return m;
}

ChannelValueMap values(std::initializer_list<std::pair<const char*, double>> entries) {
  ChannelValueMap v;
  for (const auto& [k, x] : entries) v.set(k, x);
  return v;
}

std::vector<double> series(const LiveLap& live, const std::string& channel) {
  std::vector<double> out;
  for (const auto& v : *live.lap()->find(channel)->values) out.push_back(v.value_or(-1));
  return out;
}

// The screen as the pages see it: what it was told, and the length a gauge holding the lap believes it has.
struct Screen : LiveLapListener {
  bool live_lap_shown() const override { return shown; }
  void live_channels_changed(const ChannelMetaMap&) override { events.push_back("channels"); }
  void live_lap_withdrawn(const SourceRef&) override { events.push_back("withdrawn"); }
  void live_lap_offered(const SourceRef&) override {
    events.push_back("offered");
    held = live->lap()->length();
  }
  void live_samples_appended() override { ++fresh; }
  void live_update(const SourceRef& source, std::size_t appended, std::size_t removed, long long last_index) override {
    EXPECT_EQ(source, SourceRef::live());
    EXPECT_EQ(last_index, static_cast<long long>(live->lap()->length()) - 1);
    ++updates;
    held += appended;
    held -= removed;
  }

  LiveLap* live = nullptr;
  bool shown = true;
  std::vector<std::string> events;
  int updates = 0;
  int fresh = 0;
  std::size_t held = 0;
};

class LiveLapTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.live = &live; }

  // Samples of one channel, RPM = from, from + 1, …, handed over on a thread of their own.
  void feed_rpm(int from, int count) {
    std::thread([&] {
      for (int i = from; i < from + count; ++i) live.on_sample_bus(values({{"RPM", double(i)}}));
    }).join();
  }
  // Everything posted to the GUI thread before this call has run when it returns (posts run in order).
  void settle() {
    auto seen = std::make_shared<std::atomic<bool>>(false);
    post_to_gui([seen] { *seen = true; });
    EXPECT_TRUE(test::wait_until([&] { return seen->load(); }, 10s, "marker"));
  }

  test::ScopedFrameClock clock;
  Screen screen;
  DataBus bus;  // outlives the lap, which stops listening at its end
  LiveLap live{screen, nullptr, "dashboard_preferences"};
};

TEST_F(LiveLapTest, ABurstWhileHiddenIsHeldBackAndToldOnceWhenShownAgain) {
  live.on_meta(metas({"RPM"}));
  clock.tick();
  ASSERT_NE(live.lap(), nullptr);
  EXPECT_EQ(screen.events, (std::vector<std::string>{"channels", "offered"}));
  feed_rpm(0, 10);
  ASSERT_TRUE(test::wait_until([&] { return live.updates().first == 10; }, 10s, "ten told"));
  int next = 10;
  for (const int burst : {100, int(LapData::MAX_LENGTH) + 50}) {
    SCOPED_TRACE(burst);
    screen.shown = false;
    const auto told = live.updates();
    const int updates = screen.updates;
    const int fresh = screen.fresh;
    feed_rpm(next, burst);
    next += burst;
    ASSERT_TRUE(test::wait_until([&] { return series(live, "RPM").back() == next - 1; }, 10s, "the burst drained"));
    EXPECT_EQ(live.updates(), told) << "nothing told while hidden";
    EXPECT_EQ(screen.updates, updates);
    EXPECT_GT(screen.fresh, fresh) << "the values are fresh all the same";

    screen.shown = true;
    live.shown_again();
    EXPECT_EQ(screen.updates, updates + 1) << "told once";
    EXPECT_EQ(live.updates().first - told.first, std::min<std::size_t>(burst, live.lap()->length()));
    EXPECT_EQ(screen.held, live.lap()->length()) << "a gauge is left holding what the lap holds";
    live.shown_again();
    EXPECT_EQ(screen.updates, updates + 1) << "nothing held twice";
  }

  // New channels while hidden: the pages let the lap go at once and are offered it again only when shown,
  // with what came meanwhile already in it (never told on top).
  screen.shown = false;
  screen.events.clear();
  live.on_meta(metas({"RPM"}, "rpm"));
  clock.tick();
  EXPECT_EQ(screen.events, (std::vector<std::string>{"channels", "withdrawn"}));
  feed_rpm(next, 5);
  ASSERT_TRUE(test::wait_until([&] { return series(live, "RPM").back() == next + 4; }, 10s, "drained"));
  const int updates = screen.updates;
  screen.shown = true;
  live.shown_again();
  EXPECT_EQ(screen.events, (std::vector<std::string>{"channels", "withdrawn", "offered"}));
  EXPECT_EQ(screen.updates, updates);
  EXPECT_EQ(screen.held, LapData::MAX_LENGTH);
}

// The bus hands the new channel list over with the first sample decoded against it; the samples queued
// before and after it are appended to the lap they arrive at, each by its channel's name, and the lap is
// built again on the next frame from the new list.
TEST_F(LiveLapTest, NewChannelsInTheMiddleOfABurstPutNoValueUnderAnotherChannel) {
  struct Feed {
    explicit Feed(std::initializer_list<const char*> names) {
      for (const char* n : names) metas.channel_metas.push_back(test::meta({{"nm", n}, {"sr", 50}}));
      sample.set_metas(metas);
    }
    Sample& with(double a, double b) {
      sample.processData(Json::array({a, b, 3}));
      return sample;
    }
    ChannelMetaCollection metas;
    Sample sample;
  };
  Feed ab{"A", "B"}, bc{"B", "C"};
  live.listen(bus);
  EXPECT_EQ(bus.sample_listener_count(), 1u);
  std::thread([&] {
    bus.update_channel_meta(ab.metas);
    bus.update_samples(ab.with(1, 10));
  }).join();
  ASSERT_TRUE(test::wait_until([&] { clock.tick(); return live.lap() != nullptr; }, 10s, "the lap"));
  settle();
  screen.events.clear();

  // One batch: three samples of A and B, the new list, three of B and C.
  std::thread([&] {
    for (int i = 2; i <= 4; ++i) bus.update_samples(ab.with(i, 10 * i));
    bus.update_channel_meta(bc.metas);
    for (int i = 5; i <= 7; ++i) bus.update_samples(bc.with(10 * i, 100 * i));
  }).join();
  EXPECT_EQ(live.queued(), 6u);
  ASSERT_TRUE(test::wait_until([&] { clock.tick(); return live.lap()->find("C") != nullptr; }, 10s, "the new lap"));
  EXPECT_EQ(screen.events, (std::vector<std::string>{"channels", "withdrawn", "offered"}));
  EXPECT_EQ(live.lap()->find("A"), nullptr);
  const std::vector<double> b = series(live, "B");
  ASSERT_GE(b.size(), 6u);
  EXPECT_EQ(std::vector<double>(b.end() - 6, b.end()), (std::vector<double>{20, 30, 40, 50, 60, 70}));
  EXPECT_TRUE(live.lap()->find("C")->values->empty()) << "C came before the lap had it";
  EXPECT_EQ(live.get_channel_list().size(), 2u);

  std::thread([&] { bus.update_samples(bc.with(80, 800)); }).join();
  ASSERT_TRUE(test::wait_until([&] { return series(live, "B").back() == 80; }, 10s, "the next sample"));
  const std::vector<double> c = series(live, "C");
  EXPECT_EQ(c.size(), b.size() + 1);
  EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](double v) { return v == 800; }));
}

// The GUI thread takes nothing for a while: the queue keeps the newest lap's worth (what the lap would keep
// anyway) and one drain takes them all.
TEST_F(LiveLapTest, AStalledGuiThreadKeepsTheQueueBoundedAndTakesItInOneBatch) {
  live.on_meta(metas({"RPM"}));
  clock.tick();
  feed_rpm(0, 1200);
  EXPECT_EQ(live.queued(), LapData::MAX_LENGTH);
  ASSERT_TRUE(test::wait_until([&] { return live.updates().first == LapData::MAX_LENGTH; }, 10s, "the batch"));
  settle();
  EXPECT_EQ(screen.updates, 1);
  EXPECT_EQ(live.queued(), 0u);
  const std::vector<double> rpm = series(live, "RPM");
  ASSERT_EQ(rpm.size(), LapData::MAX_LENGTH);
  EXPECT_EQ(rpm.front(), 700);
  EXPECT_EQ(rpm.back(), 1199);
}

// Until the bus has metadata the lap is built from the channel list cached in the preferences.
TEST_F(LiveLapTest, TheCachedChannelListStandsInWhileTheBusHasNone) {
  struct Case {
    const char* stored;
    bool built;
    bool logged;
  };
  const Case cases[] = {
      {R"([{"nm": "RPM", "ut": "rpm"}])", true, false},
      {"[]", false, false},
      {"{}", false, false},
      {"[1]", false, true},
      {"{'nm': 'RPM'}", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    test::TempSettings temp;
    VelquistUserPrefs& prefs = temp.settings->userPrefs();
    prefs.set_pref("dashboard_preferences", LiveLap::LAST_CHANNEL_META, c.stored);
    Screen pages;
    DataBus empty_bus;
    LiveLap cached(pages, &prefs, "dashboard_preferences");
    pages.live = &cached;
    test::LogCapture log;
    cached.listen(empty_bus);
    clock.tick();
    EXPECT_EQ(cached.lap() != nullptr, c.built);
    if (c.built) {
      EXPECT_EQ(cached.lap()->find("RPM")->units, "rpm");
    }
    EXPECT_EQ(log.count_containing("could not read the cached channel metadata"), c.logged ? 1u : 0u);
  }
}

// A channel the lap lacks is told once per channel list however often the gauges ask for it: a warning
// where the logger's own list lacks a channel a gauge needs, a debug line where that is expected (the
// gauge does without it, or the list stands in for the logger's); a gauge that needs a channel told as
// expected still warns once. A new list is told again.
TEST_F(LiveLapTest, AChannelTheLapLacksIsToldOncePerChannelList) {
  using Channels = LiveLap::Channels;
  test::LogCapture log;
  const auto told = [&](spdlog::level::level_enum level) {
    const auto lines = log.texts(level);
    return std::count(lines.begin(), lines.end(), "DashboardView: Channel LapCount not found for source_ref 0_live");
  };
  const std::vector<std::string> asked{"LapDelta", "LapCount"};
  const std::vector<std::string> does_without{"LapCount"};
  struct Step {
    const char* what;
    std::optional<std::pair<ChannelMetaMap, Channels>> list;  // a channel list that comes first
    std::vector<std::string> optional;                       // what the gauges asking do without
    long long warnings, debugs;                               // told so far
  };
  const Step steps[] = {
      {"a stand-in list, a gauge that needs it", std::make_pair(metas({"LapTime", "LapDelta"}), Channels::StandIn), {}, 0, 1},
      {"the logger's same list, a gauge that does without it", std::make_pair(metas({"LapTime", "LapDelta"}), Channels::Logger),
       does_without, 0, 1},
      {"then a gauge that needs it", std::nullopt, {}, 1, 1},
      {"the logger's next list, a gauge that does without it", std::make_pair(metas({"LapTime", "LapDelta", "RPM"}), Channels::Logger),
       does_without, 1, 2},
      {"then a gauge that needs it", std::nullopt, {}, 2, 2},
  };
  int answers = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.list) {
      live.on_meta_gui(step.list->first, step.list->second);
      clock.tick();
    }
    for (int ask = 0; ask < 3; ++ask) {
      live.get_channel_data(SourceRef::live(), asked, [&](const ChannelResults& r) { answers += r.contains("LapDelta"); },
                            step.optional);
    }
    clock.tick();
    EXPECT_EQ(told(spdlog::level::warn), step.warnings);
    EXPECT_EQ(told(spdlog::level::debug), step.debugs);
  }
  EXPECT_EQ(answers, 15) << "every ask answered with what the lap has";
  EXPECT_EQ(live.rebuilds(), 2);
}

}  // namespace live_lap_test
}  // namespace velquist
