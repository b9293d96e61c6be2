// The lap time and time delta gauges: which time shows, the blink at a new lap on the manual clock, the
// titles in the one- and multi-lap views, lap times kept on the partial lap after the logger restarted, the
// element map rebuilt on refresh; the delta's text, colour and bar, a missing recorded delta, and no delta
// before a lap is completed.
#include "widgets/gauges/lap_time_gauge.h"
#include "widgets/gauges/time_delta_gauge.h"

#include "bare_gauge.h"
#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "widgets/gauges/gauge_registry.h"

#include <gtest/gtest.h>

#include <QQuickView>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace velquist {
namespace lap_time_gauge_test {

using test::series;

const SourceRef LAP_A(3, 12);
const SourceRef LAP_B(4, 12);

// One lap's five series, sample by sample: elapsed, predicted, lap time, current lap, lap count.
struct Sample {
  std::optional<double> elapsed, pred, laptime, current, count;
};

ChannelResults lap_results(SourceRef lap, const std::vector<Sample>& samples) {
  ChannelValues v[5];
  for (const auto& s : samples) {
    v[0].push_back(s.elapsed);
    v[1].push_back(s.pred);
    v[2].push_back(s.laptime);
    v[3].push_back(s.current);
    v[4].push_back(s.count);
  }
  ChannelResults r;
  for (std::size_t i = 0; i < 5; ++i)
    r.set(LapTimeGauge::CHANNELS[i], series(LapTimeGauge::CHANNELS[i], lap, v[i], {.name = "Session"}));
  return r;
}

std::vector<std::string> channels() { return {LapTimeGauge::CHANNELS.begin(), LapTimeGauge::CHANNELS.end()}; }

class LapTimeGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemChannels::get_instance();
  }
  // The read-out's value at the index once a first sight of a completed lap has blinked.
  void show_index(LapTimeGauge& g, const SourceRef& lap, long long index) {
    g.update_data_index(lap, index);
    clock.advance(LapTimeGaugeElement::FLASH_INTERVAL * 2 * LapTimeGaugeElement::FLASH_COUNT);
    g.update_data_index(lap, index);
  }
  test::ScopedFrameClock clock;
};

TEST_F(LapTimeGaugeTest, ValueChoice) {
  LapTimeGauge g;
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(g.elements().size(), 1u) << "an empty gauge shows one read-out";
  EXPECT_EQ(g.elements()[0]->formatted_value(), "--:--.---");
  EXPECT_EQ(g.elements()[0]->title(), "LapTime");

  // elapsed, pred, lap time, current lap, lap count (minutes)
  g.add_results(channels(), lap_results(LAP_A, {{0.5, 0, 0, 1, 0},
                                                {1.5, 1.6, 1.55, 2, 1},  // a lap completes: flash (tested below)
                                                {2.0, 1.62, 1.55, 2, 1},
                                                {2.1, 0, 1.55, 2, 1},
                                                {std::nullopt, std::nullopt, std::nullopt, 2, 1}}));
  clock.advance(BaseGauge::REFRESH_DELAY);
  LapTimeGaugeElement* e = g.element(LAP_A);
  ASSERT_TRUE(e);
  EXPECT_TRUE(g.simple_view());
  g.update_data_index(LAP_A, 0);
  EXPECT_EQ(e->formatted_value(), "0:30.00") << "before the first lap: the elapsed time";
  EXPECT_EQ(e->active_channel(), "ElapsedTime");
  EXPECT_EQ(g.title(), "ElapsedTime") << "one lap: the title bar names the channel";
  EXPECT_EQ(e->title(), "") << "and the element's own title is hidden";
  g.update_data_index(LAP_A, 1);
  clock.advance(LapTimeGaugeElement::FLASH_INTERVAL * 2 * LapTimeGaugeElement::FLASH_COUNT);
  EXPECT_FALSE(e->flashing());
  g.update_data_index(LAP_A, 2);
  EXPECT_EQ(e->formatted_value(), "1:37.20") << "a predicted time shows while known";
  EXPECT_EQ(g.title(), "PredTime");
  g.update_data_index(LAP_A, 3);
  EXPECT_EQ(e->formatted_value(), "1:33.00") << "predicted 0: the last lap time";
  EXPECT_EQ(g.title(), "LapTime");
  g.update_data_index(LAP_A, 4);
  EXPECT_EQ(e->formatted_value(), "--:--.---") << "missing values count as 0";
  EXPECT_THROW(g.update_data_index(LAP_A, 5), std::out_of_range);

  // A lap without any time to show: "No Data", the lap shown stays.
  ChannelResults counts_only = lap_results(LAP_B, {{1, 1, 1, 1, 1}});
  for (const char* c : {"ElapsedTime", "PredTime", "LapTime"}) counts_only.erase(c);
  g.add_results(channels(), counts_only);
  EXPECT_EQ(g.warning_message(), "No Data");
  clock.advance(BaseGauge::REFRESH_DELAY);
  EXPECT_EQ(g.elements().size(), 1u);
}

// Loggers with predictive timing off (the default) send no PredTime; others lack more. The read-out
// follows its rule with the channels the lap has: elapsed before the first lap, else predicted, else the
// last lap time.
TEST_F(LapTimeGaugeTest, TheRuleWorksWithTheChannelsPresent) {
  struct Case {
    const char* what;
    std::vector<const char*> absent;
    Sample sample;  // elapsed, pred, lap time, current lap, lap count (minutes)
    const char* text;
    const char* channel;
  };
  const Case cases[] = {
      {"all five, a prediction", {}, {2.1, 1.6, 1.55, 2, 1}, "1:36.00", "PredTime"},
      {"no PredTime, after a lap", {"PredTime"}, {2.1, {}, 1.55, 2, 1}, "1:33.00", "LapTime"},
      {"no PredTime, first lap", {"PredTime"}, {0.5, {}, 0, 1, 0}, "0:30.00", "ElapsedTime"},
      {"no lap count, no lap time yet", {"LapCount"}, {0.5, 0, 0, 1, {}}, "0:30.00", "ElapsedTime"},
      {"no lap count, a lap time", {"LapCount", "PredTime"}, {2.1, {}, 1.55, 2, {}}, "1:33.00", "LapTime"},
      {"only the lap time", {"ElapsedTime", "PredTime", "CurrentLap", "LapCount"}, {{}, {}, 1.55, {}, {}}, "1:33.00",
       "LapTime"},
      {"only the elapsed time", {"PredTime", "LapTime", "CurrentLap", "LapCount"}, {0.5, {}, {}, {}, {}}, "0:30.00",
       "ElapsedTime"},
      {"no elapsed time, first lap", {"ElapsedTime"}, {{}, 0, 0, 1, 0}, "--:--.---", "LapTime"},
      {"no lap time, after a lap without prediction", {"LapTime"}, {2.1, 0, {}, 2, 1}, "2:06.00", "ElapsedTime"},
      {"a value missing in the predicted series", {}, {2.1, {}, 1.55, 2, 1}, "1:33.00", "LapTime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LapTimeGauge g;
    ChannelResults results = lap_results(LAP_A, {c.sample});
    for (const char* absent : c.absent) results.erase(absent);
    g.add_results(channels(), results);
    EXPECT_EQ(g.warning_message(), "");
    clock.advance(BaseGauge::REFRESH_DELAY);
    LapTimeGaugeElement* e = g.element(LAP_A);
    ASSERT_TRUE(e);
    show_index(g, LAP_A, 0);
    EXPECT_EQ(e->formatted_value().toStdString(), c.text);
    EXPECT_EQ(e->active_channel().toStdString(), c.channel);
    EXPECT_EQ(g.title().toStdString(), c.channel);
  }

  // Two laps, one of them without PredTime: each read-out keeps its own lap's series.
  LapTimeGauge g;
  ChannelResults a = lap_results(LAP_A, {{2.1, {}, 1.55, 2, 1}});
  a.erase("PredTime");
  g.add_results(channels(), a);
  g.add_results(channels(), lap_results(LAP_B, {{2.1, 1.6, 1.4, 2, 1}}));
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(g.elements().size(), 2u);
  show_index(g, LAP_A, 0);
  show_index(g, LAP_B, 0);
  EXPECT_EQ(g.element(LAP_A)->formatted_value(), "1:33.00");
  EXPECT_EQ(g.element(LAP_A)->title(), "3 : LapTime");
  EXPECT_EQ(g.element(LAP_B)->formatted_value(), "1:36.00");
  EXPECT_EQ(g.element(LAP_B)->title(), "4 : PredTime");
}

TEST_F(LapTimeGaugeTest, FlashSequenceOnTheManualClock) {
  LapTimeGauge g;
  g.add_results(channels(), lap_results(LAP_A, {{0.9, 0, 0, 1, 0},
                                                {1.0, 0, 1.25, 0, 1},  // count rises with current lap 0: no flash
                                                {1.1, 1.3, 1.25, 2, 2},  // a lap completes
                                                {1.2, 1.3, 1.28, 3, 3},  // another during the flash
                                                {1.3, 1.31, 1.28, 3, 3}}));
  clock.advance(BaseGauge::REFRESH_DELAY);
  LapTimeGaugeElement* e = g.element(LAP_A);
  ASSERT_TRUE(e);
  g.update_data_index(LAP_A, 0);
  g.update_data_index(LAP_A, 1);
  EXPECT_FALSE(e->flashing());
  EXPECT_EQ(e->formatted_value(), "1:15.00");

  g.update_data_index(LAP_A, 2);
  ASSERT_TRUE(e->flashing());
  std::vector<QString> seen{e->formatted_value()};
  for (int i = 0; i < 5; ++i) {
    clock.advance(LapTimeGaugeElement::FLASH_INTERVAL);
    seen.push_back(e->formatted_value());
  }
  EXPECT_EQ(seen, (std::vector<QString>{"1:15.00", "", "1:15.00", "", "1:15.00", ""})) << "shown at once, then blinks";
  EXPECT_EQ(e->active_channel(), "LapTime");

  // A second lap during the blink restarts it with the new time, at once.
  g.update_data_index(LAP_A, 3);
  EXPECT_EQ(e->formatted_value(), "1:16.80");
  int steps = 0;
  while (e->flashing() && steps < 100) {
    g.update_data_index(LAP_A, 4);  // index updates change nothing during the blink
    EXPECT_TRUE(e->formatted_value() == "1:16.80" || e->formatted_value().isEmpty());
    clock.advance(LapTimeGaugeElement::FLASH_INTERVAL);
    ++steps;
  }
  EXPECT_EQ(steps, 2 * LapTimeGaugeElement::FLASH_COUNT - 1) << "ten blinks over 5 s from the restart";
  EXPECT_EQ(e->formatted_value(), "") << "the last step blanks it";
  g.update_data_index(LAP_A, 4);
  EXPECT_EQ(e->formatted_value(), "1:18.60") << "the next index update shows the normal value";
  EXPECT_EQ(clock.pending(), 0u) << "no step left scheduled";
}

// The live count falling is the logger restarted somewhere in a lap: until a lap of the new count is
// completed the read-out keeps to lap times under "LapTime" (the last one known while the logger's own is 0),
// never the time since the restart under "ElapsedTime"; a recorded lap scrubbed back to its count 0 still
// shows its elapsed time.
TEST_F(LapTimeGaugeTest, APartialLapAfterTheLoggerRestartsKeepsToLapTimes) {
  const std::vector<Sample> run{{0.40, 0, 0, 1, 0},      // the first lap, from the logger's start
                                {0.10, 0, 1.25, 2, 1},   // lap 1 done (its blink is waited out)
                                {0.50, 0, 1.25, 2, 1},   // on lap 2
                                {0.05, 0, 0, 1, 0},      // the logger restarted: its first lap again
                                {0.30, 0, 0, 1, 0},      //
                                {0.35, 1.4, 0, 1, 0},    // a prediction, once it has one
                                {0.02, 0, 1.3, 2, 1}};   // the new count's first lap done
  for (const SourceRef& lap : {SourceRef::live(), LAP_A}) {
    SCOPED_TRACE(lap.to_string());
    LapTimeGauge g;
    g.add_results(channels(), lap_results(lap, run));
    clock.advance(BaseGauge::REFRESH_DELAY);
    LapTimeGaugeElement* e = g.element(lap);
    ASSERT_TRUE(e);
    using Shown = std::pair<std::string, std::string>;  // title bar, value
    std::vector<Shown> shown;
    for (long long i = 0; i < static_cast<long long>(run.size()); ++i) {
      show_index(g, lap, i);
      shown.emplace_back(g.title().toStdString(), e->formatted_value().toStdString());
    }
    const bool live = lap.is_live();
    EXPECT_EQ(shown, (std::vector<Shown>{{"ElapsedTime", "0:24.00"},
                                         {"LapTime", "1:15.00"},
                                         {"LapTime", "1:15.00"},
                                         live ? Shown{"LapTime", "1:15.00"} : Shown{"ElapsedTime", "0:03.00"},
                                         live ? Shown{"LapTime", "1:15.00"} : Shown{"ElapsedTime", "0:18.00"},
                                         live ? Shown{"PredTime", "1:24.00"} : Shown{"ElapsedTime", "0:21.00"},
                                         {"LapTime", "1:18.00"}}));
  }
}

// The delta compares the lap with the best lap: where no lap is completed yet (LapCount 0, the first lap or
// the partial lap after the logger restarted) or no best lap is known (BestLap 0), its number stands for
// nothing and no number is shown. A lap without those channels shows its delta as it is.
TEST_F(LapTimeGaugeTest, NoDeltaBeforeALapIsCompleted) {
  struct Case {
    const char* what;
    std::optional<double> count, best;
    QString shown;
  };
  const std::vector<Case> cases{
      {"a lap compared with the best", 2.0, 1.2, "+56.4\u2206"},
      {"the first lap, its prediction against no best lap", 0.0, 0.0, TimeDeltaElement::NO_VALUE},
      {"the partial lap after a restart, the old best still in LapTime's wake", 0.0, 1.2, TimeDeltaElement::NO_VALUE},
      {"a lap counted, no best lap yet", 1.0, 0.0, TimeDeltaElement::NO_VALUE},
      {"a lap without LapCount and BestLap", std::nullopt, std::nullopt, "+56.4\u2206"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimeDeltaGauge g;
    ChannelResults r;
    r.set("LapDelta", series("LapDelta", LAP_A, {56.4}, {.name = "Session"}));
    if (c.count) r.set("LapCount", series("LapCount", LAP_A, {*c.count}, {.name = "Session"}));
    if (c.best) r.set("BestLap", series("BestLap", LAP_A, {*c.best}, {.name = "Session"}));
    g.add_results({"LapDelta", "BestLap", "LapCount"}, r);
    EXPECT_EQ(g.warning_message(), "");
    clock.advance(BaseGauge::REFRESH_DELAY);
    ASSERT_TRUE(g.element(LAP_A));
    g.update_data_index(LAP_A, 0);
    EXPECT_EQ(g.element(LAP_A)->formatted_delta().toStdString(), c.shown.toStdString());
  }
}

TEST_F(LapTimeGaugeTest, TwoLapsStackAndRemovalRebuildsTheMap) {
  LapTimeGauge g;
  g.add_results(channels(), lap_results(LAP_A, {{0.5, 0, 0, 1, 0}}));
  g.add_results(channels(), lap_results(LAP_B, {{2.5, 1.5, 1.4, 0, 1}}));
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(g.elements().size(), 2u);
  EXPECT_FALSE(g.simple_view());
  g.update_data_index(LAP_A, 0);
  g.update_data_index(LAP_B, 0);
  EXPECT_EQ(g.element(LAP_A)->title(), "3 : ElapsedTime");
  EXPECT_EQ(g.title(), "") << "several laps: the title bar stays empty";
  LapTimeGaugeElement* old_b = g.element(LAP_B);

  for (const auto& channel : LapTimeGauge::CHANNELS) g.remove_channel(channel, LAP_A);
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(g.elements().size(), 1u);
  EXPECT_EQ(g.element(LAP_A), nullptr) << "the map never keeps a removed read-out";
  LapTimeGaugeElement* b = g.element(LAP_B);
  ASSERT_TRUE(b);
  EXPECT_NE(b, old_b) << "rebuilt";
  EXPECT_TRUE(g.simple_view());
  EXPECT_EQ(g.title(), "");
  g.update_data_index(LAP_B, 0);
  EXPECT_EQ(g.title(), "PredTime") << "after the next index update";
  EXPECT_EQ(b->title(), "");
}

TEST_F(LapTimeGaugeTest, TimeDeltaTextColourAndBar) {
  struct Case {
    std::optional<double> value;
    const char* text;
    Rgba colour;
    double bar_x, bar_width;
  };
  const double w = 400, lw = 100, o = lw / 2 - 5, free_room = w - lw;
  const Case cases[] = {
      {0.0, "+0.0\u2206", DEFAULT_BEHIND_COLOR, 200 + o, 0},
      {-0.04, "-0.0\u2206", DEFAULT_AHEAD_COLOR, 200 + o, (0.5 - (2.96 / 6)) * free_room},
      {0.4, "+0.4\u2206", DEFAULT_BEHIND_COLOR, 200 - (3.4 / 6 - 0.5) * free_room - o, (3.4 / 6 - 0.5) * free_room},
      {-1.23, "-1.2\u2206", DEFAULT_AHEAD_COLOR, 200 + o, (0.5 - 1.77 / 6) * free_room},
      {3.0, "+3.0\u2206", DEFAULT_BEHIND_COLOR, 5, free_room / 2},
      {5.0, "+5.0\u2206", DEFAULT_BEHIND_COLOR, 5, free_room / 2},
      {-7.0, "-7.0\u2206", DEFAULT_AHEAD_COLOR, 200 + o, free_room / 2},
      {std::nullopt, "---\u2206", DEFAULT_BEHIND_COLOR, 200, 0},
  };
  for (const auto& c : cases) {
    TimeDeltaElement e;
    e.setSize(QSizeF(w, 50));
    e.set_label_width(lw);
    e.set_value(c.value);
    const std::string what = c.value ? std::to_string(*c.value) : "missing";
    EXPECT_EQ(e.formatted_delta(), QString::fromUtf8(c.text)) << what;
    EXPECT_EQ(e.color(), c.colour) << what;
    EXPECT_NEAR(e.bar_x(), c.bar_x, 1e-9) << what;
    EXPECT_NEAR(e.bar_width(), c.bar_width, 1e-9) << what;
  }
  EXPECT_EQ(TimeDeltaElement::bar_for(1.0, 2, 2, 100, 20).width, 0.5 * 80) << "a zero range counts as 1";
}

TEST_F(LapTimeGaugeTest, TimeDeltaElementsPerLap) {
  TimeDeltaGauge g;
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(g.elements().size(), 1u);
  EXPECT_EQ(g.elements()[0]->formatted_delta(), "+0.0\u2206") << "an empty gauge";
  ChannelResults a, b;
  a.set("LapDelta", series("LapDelta", LAP_A, {-0.5, 0.26}, {.name = "Session"}));
  b.set("LapDelta", series("LapDelta", LAP_B, {1.0, std::nullopt}, {.name = "Session"}));
  g.add_results({"LapDelta"}, a);
  g.add_results({"LapDelta"}, a);  // the same data is not added twice
  g.add_results({"LapDelta"}, b);
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(g.elements().size(), 2u);
  g.update_data_index(LAP_A, 1);
  g.update_data_index(LAP_B, 1);
  EXPECT_EQ(g.element(LAP_A)->formatted_delta(), "+0.3\u2206");
  EXPECT_EQ(g.element(LAP_B)->formatted_delta(), "---\u2206") << "a missing recorded delta";
  EXPECT_EQ(g.element(LAP_B)->bar_width(), 0);
  EXPECT_THROW(g.update_data_index(LAP_A, 2), std::out_of_range);

  g.add_results({"LapDelta"}, ChannelResults{});
  EXPECT_EQ(g.warning_message(), "No Data");
  g.remove_channel("LapDelta", LAP_A);
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(g.elements().size(), 1u);
  EXPECT_EQ(g.element(LAP_A), nullptr);
  ASSERT_TRUE(g.element(LAP_B));
  EXPECT_TRUE(g.element(LAP_B)->isVisible()) << "a lap's delta stays under the warning";

  // Before any lap with a delta, the warning stands alone: the empty element's +0.0 was measured by nobody.
  TimeDeltaGauge waiting;
  waiting.add_results({"LapDelta"}, ChannelResults{});
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(waiting.elements().size(), 1u);
  EXPECT_FALSE(waiting.elements()[0]->isVisible());
  waiting.add_results({"LapDelta"}, a);
  EXPECT_EQ(waiting.warning_message(), "");
  clock.advance(BaseGauge::REFRESH_DELAY);
  ASSERT_EQ(waiting.elements().size(), 1u);
  EXPECT_TRUE(waiting.elements()[0]->isVisible());
}

// The Lap Time and Time Delta gauges as the factory makes them, the delta below the lap time in the scene,
// which owns them; null where the factory made something else.
std::pair<LapTimeGauge*, TimeDeltaGauge*> lap_above_delta(test::QmlFixture& f) {
  std::unique_ptr<BaseGauge> lap_made = gauge_factory_create("Lap Time", f.view()->engine());
  std::unique_ptr<BaseGauge> delta_made = gauge_factory_create("Time Delta", f.view()->engine());
  auto* lap = dynamic_cast<LapTimeGauge*>(lap_made.get());
  auto* delta = dynamic_cast<TimeDeltaGauge*>(delta_made.get());
  if (!lap || !delta) return {nullptr, nullptr};
  for (BaseGauge* g : {static_cast<BaseGauge*>(lap), static_cast<BaseGauge*>(delta)}) {
    g->setParentItem(f.root());
    g->setParent(f.root());
    g->setSize(QSizeF(400, 150));
  }
  lap_made.release();
  delta_made.release();
  delta->setY(150);
  return {lap, delta};
}

TEST_F(LapTimeGaugeTest, RendersLapTimeAndDeltaLooks) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"#202020\" }\n", QSize(400, 300));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto [lap, delta] = lap_above_delta(f);
  ASSERT_TRUE(lap && delta);
  lap->add_results(channels(), lap_results(LAP_A, {{2.5, 1.5, 1.4, 0, 1}}));
  ChannelResults d;
  d.set("LapDelta", series("LapDelta", LAP_A, {-0.8}, {.name = "Session"}));
  delta->add_results({"LapDelta"}, d);
  clock.advance(BaseGauge::REFRESH_DELAY);
  lap->update_data_index(LAP_A, 0);
  delta->update_data_index(LAP_A, 0);
  const QImage image = f.grab("lap_time_and_time_delta");
  LapTimeGaugeElement* readout = lap->element(LAP_A);
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->parentItem()->objectName(), "laptime_readouts");
  EXPECT_GT(readout->height(), 50);
  EXPECT_EQ(readout->formatted_value(), "1:30.00");
  EXPECT_EQ(lap->title(), "PredTime");
  TimeDeltaElement* e = delta->element(LAP_A);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->parentItem()->objectName(), "timedelta_elements");
  EXPECT_GT(e->label_width(), 10) << "the look reports its label's width";
  EXPECT_GT(e->bar_width(), 1);
  // The bar reaches rightwards from the label in the ahead colour.
  const QPointF inside = e->mapToItem(f.root(), QPointF(e->bar_x() + e->bar_width() - 3, e->height() / 2));
  const QColor seen = image.pixelColor(inside.toPoint());
  EXPECT_NEAR(seen.greenF(), 1.0, 0.1);
  EXPECT_NEAR(seen.redF(), 0.0, 0.1);
}

// Every object under the roots: their children and child items, each once.
std::vector<QObject*> objects_under(std::vector<QObject*> roots) {
  std::vector<QObject*> objects = std::move(roots);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    for (QObject* child : objects[i]->children()) objects.push_back(child);
    if (auto* item = qobject_cast<QQuickItem*>(objects[i])) {
      for (QQuickItem* child : item->childItems()) objects.push_back(child);
    }
  }
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  return objects;
}

// Every change of a property that the objects under the gauges announce (the read-outs' texts, their
// measures, what their looks bind to), by object class and property name.
class NotifyCounter {
 public:
  explicit NotifyCounter(std::vector<QObject*> roots) {
    for (QObject* o : objects_under(std::move(roots))) {
      const QMetaObject* meta = o->metaObject();
      for (int p = 0; p < meta->propertyCount(); ++p) {
        const QMetaProperty property = meta->property(p);
        if (!property.hasNotifySignal()) continue;
        std::string owner = property.enclosingMetaObject()->className();
        if (owner.rfind("velquist::", 0) == 0) owner.erase(0, 10);
        spies_.push_back({owner + "." + property.name(),
                          std::make_unique<QSignalSpy>(o, property.notifySignal())});
      }
    }
  }
  std::vector<std::string> changed() const {
    std::vector<std::string> out;
    for (const auto& [name, spy] : spies_) {
      if (spy->count() > 0 && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
  }
  void clear() {
    for (auto& [name, spy] : spies_) spy->clear();
  }

 private:
  std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies_;
};

// The measures of a text besides the text's own layout, each a second layout of it, and the shown texts
// whose font size is fitted to their width, laid out several times for each new text: none on the looks
// the dashboard updates every frame.
std::vector<std::string> text_measures_under(std::vector<QObject*> roots) {
  std::vector<std::string> out;
  for (QObject* o : objects_under(std::move(roots))) {
    if (o->inherits("QQuickTextMetrics") || o->inherits("QQuickFontMetrics")) out.push_back(o->metaObject()->className());
    auto* item = qobject_cast<QQuickItem*>(o);
    if (item && item->isVisible() && o->inherits("QQuickText") && o->property("fontSizeMode").toInt() != 0) {
      out.push_back("fitted " + o->objectName().toStdString() + " \"" + o->property("text").toString().toStdString() + "\"");
    }
  }
  return out;
}

// The dashboard moves its read-outs to the newest sample every frame: one whose shown values are those
// already shown sets nothing, so no text is laid out again and no binding of the looks runs again; a new
// value is laid out once, also when it is too wide and drawn smaller.
TEST_F(LapTimeGaugeTest, AFrameWhoseValuesDoNotChangeSetsNothingAndANewValueIsLaidOutOnce) {
  test::QmlFixture f("import QtQuick\nRectangle { color: \"#202020\" }\n", QSize(400, 300));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto [lap, delta] = lap_above_delta(f);
  ASSERT_TRUE(lap && delta);
  // Samples 0 and 1 show the same, sample 2 a new predicted time and delta, sample 3 a delta too wide
  // for its element.
  lap->add_results(channels(), lap_results(LAP_A, {{2.5, 1.5, 1.4, 0, 1},
                                                   {2.5, 1.5, 1.4, 0, 1},
                                                   {2.6, 1.6, 1.4, 0, 1},
                                                   {2.7, 1.7, 1.4, 0, 1}}));
  ChannelResults d;
  d.set("LapDelta", series("LapDelta", LAP_A, {-0.8, -0.8, 0.4, 123456.7}, {.name = "Session"}));
  delta->add_results({"LapDelta"}, d);
  clock.advance(BaseGauge::REFRESH_DELAY);
  auto show = [&](long long index) {
    lap->update_data_index(LAP_A, index);
    delta->update_data_index(LAP_A, index);
    f.grab("");
  };
  show(0);
  QQuickItem* lap_value = test::find_shown(lap, "laptime_value");
  QQuickItem* delta_value = test::find_shown(delta, "timedelta_value");
  ASSERT_TRUE(lap_value && delta_value);
  EXPECT_EQ(text_measures_under({lap, delta}), std::vector<std::string>{});
  NotifyCounter counter({lap, delta});
  test::TextLayoutCounter lap_layouts(lap_value);
  test::TextLayoutCounter delta_layouts(delta_value);
  show(1);
  EXPECT_EQ(counter.changed(), std::vector<std::string>{}) << "the same values again";
  EXPECT_EQ(lap_layouts.take(), 0);
  EXPECT_EQ(delta_layouts.take(), 0);
  show(2);
  const std::vector<std::string> changed = counter.changed();
  EXPECT_NE(std::find(changed.begin(), changed.end(), "LapTimeGaugeElement.formatted_value"), changed.end());
  EXPECT_NE(std::find(changed.begin(), changed.end(), "TimeDeltaElement.formatted_delta"), changed.end());
  EXPECT_EQ(lap_layouts.take(), 1);
  EXPECT_EQ(delta_layouts.take(), 1);
  show(3);
  EXPECT_EQ(delta_layouts.take(), 1) << "a delta too wide";
  EXPECT_LE(delta_value->property("contentWidth").toDouble() * delta_value->scale(), delta->width() + 0.5)
      << "drawn smaller, inside its element";
}

}  // namespace lap_time_gauge_test
}  // namespace velquist
