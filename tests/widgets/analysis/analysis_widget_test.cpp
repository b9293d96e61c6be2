// Gauge cells without a display, over the fixture data source: channel collection and requests per lap,
// "*" for every channel, range widening, late answers dropped, reloads, type migration, unknown types,
// the visual-settings rule and the editor's SAVE and CANCEL.
#include "widgets/analysis/analysis_widget.h"

#include "support/fixture_data_source.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "uix/widget_cache.h"
#include "widgets/gauges/gauge_registry.h"

#include <gtest/gtest.h>

namespace velquist {
namespace analysis_widget_test {

using test::FixtureDataSource;
using Names = std::vector<std::string>;

// The two laps share the second number and differ in the first. LAP1 is written "1_5" in log text,
// which LockAndGear matches.
const SourceRef LAP1(1, 5);
const SourceRef LAP2(2, 5);

// A gauge that records what its cell hands it.
class RecordingGauge : public BaseGauge {
 public:
  // Both halves are kept because they differ when data is lacking: the first is what the cell
  // asked for, the second what the answer held.
  std::vector<std::pair<Names, Names>> results;  // (channels, keys of the results)
  std::vector<std::pair<std::string, SourceRef>> removed;
  std::vector<long long> indexes;
  int destroyed = 0;
  void add_results(const Names& channels, const ChannelResults& r) override { results.push_back({channels, r.keys()}); }
  void remove_channel(const std::string& c, const SourceRef& lap) override { removed.push_back({c, lap}); }
  void update_data_index(const SourceRef&, long long index) override {
    // Thrown before the index is recorded, so a rejected index leaves no entry, and a test passes
    // only if the cell catches the exception.
    if (index > 10) throw std::out_of_range("past the lap");
    indexes.push_back(index);
  }
  void destroy_gauge() override { ++destroyed; }
};

// Wires cells to a fixture source under a hand-driven clock. A gauge update selects its channels,
// the cell requests them per lap after a delay, and the source's answer ends in a RecordingGauge.
// Nothing moves until a test advances the clock, so the tests can act between request and answer.
class AnalysisWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last two numbers are the channel's range, not taken from the samples: Speed spans 0..80
    // in LAP1 and 10..120 in LAP2. RPM exists in LAP1 only.
    source.add(LAP1, FixtureDataSource::series("Speed", LAP1, {1, 2, 3}, 0, 80));
    source.add(LAP1, FixtureDataSource::series("RPM", LAP1, {1000, 2000}, 0, 9000));
    source.add(LAP2, FixtureDataSource::series("Speed", LAP2, {4, 5}, 10, 120));
  }
  void TearDown() override {
    WidgetCache::clear();
  }

  // A configurable cell wired the way a page wires it, making RecordingGauges.
  std::unique_ptr<AnalysisWidget> cell(bool is_static = false) {
    std::unique_ptr<AnalysisWidget> c;
    if (is_static) {
      c = std::make_unique<StaticChannelAnalysisWidget>();
    } else {
      c = std::make_unique<ChannelAnalysisWidget>();
    }
    // The callbacks below are stored in the widget itself, so they capture the plain pointer; the
    // unique_ptr is moved out to the caller on return.
    AnalysisWidget* raw = c.get();
    raw->gauge_factory = [this](const std::string& type) -> std::unique_ptr<BaseGauge> {
      // Called only for its failure; the result is not used.
      gauge_factory_get_preset_channels(type);  // unknown types fail as the registry does
      auto g = std::make_unique<RecordingGauge>();
      gauges.push_back(g.get());
      return g;
    };
    // The cell passes the lap after the channel names, while the source takes it first and the
    // optional names last.
    raw->on_request_data = [this](const Names& channels, const Names& optional, const SourceRef& lap,
                                  ChannelResultsCallback cb) {
      source.get_channel_data(lap, channels, std::move(cb), optional);
    };
    // Closes the loop from a built gauge to its data: the names the cell reports become its
    // selection.
    raw->on_gauge_updated = [raw](const Names& channels) {
      raw->select_channels(channels);
    };
    return c;
  }
  // Null when the cell has no gauge, so a test that expects one fails at its first use.
  RecordingGauge* gauge(AnalysisWidget& c) { return dynamic_cast<RecordingGauge*>(c.current_gauge()); }
  // Past the request delay and the source's next frame.
  void answer() {
    // The delay must pass first: only then does the request reach the source, whose answer needs a
    // further frame. While the source holds its answers, this delivers none.
    clock.advance(AnalysisWidget::ADD_LIVE_LAP_DELAY);
    clock.tick();
  }

  // Declared first, so it is constructed before the source and destroyed after it.
  test::ScopedFrameClock clock;
  FixtureDataSource source;
  std::vector<RecordingGauge*> gauges;
};

TEST_F(AnalysisWidgetTest, ChannelsOfTheTypeAreRequestedPerLapAndTheRangeOnlyWidens) {
  auto c = cell();
  c->add_lap(LAP1);
  c->add_lap(LAP2);
  EXPECT_TRUE(c->update_gauge(JsonNode(Json::parse(R"({"Gauge Type": {"gauge": "Line Chart"},
      "Channel": {"channel": ["Speed", "Missing"]}})"))));
  answer();
  // User channels, then the type's preset channels.
  ASSERT_EQ(source.requests.size(), 2u);
  // Only Speed and Missing come from the configuration; the type adds ElapsedTime and Distance
  // after them.
  EXPECT_EQ(source.requests[0].channels, (Names{"Speed", "Missing", "ElapsedTime", "Distance"}));
  RecordingGauge* g = gauge(*c);
  ASSERT_EQ(g->results.size(), 2u);
  EXPECT_EQ(g->results[0].first, (Names{"Speed", "Missing", "ElapsedTime", "Distance"}))
      << "the requested names, those without data included";
  EXPECT_EQ(g->results[0].second, Names{"Speed"});
  EXPECT_EQ(g->minval(), 0);
  // The upper end goes from 100 to max(100, 80) = 100 and then to max(100, 120) = 120; the lower
  // end stays at min(0, 0, 10) = 0.
  EXPECT_EQ(g->maxval(), 120) << "0..100 widened by 0..80 and 10..120";
  const auto held = std::count_if(c->channel_data().begin(), c->channel_data().end(),
                                  [](const auto& e) { return e.second == nullptr; });
  // Four names for two laps make eight entries. Speed has data in both laps, which leaves 3 x 2 =
  // 6 empty ones.
  EXPECT_EQ(held, 6) << "a channel the answer lacks is remembered as an empty entry";

  c->remove_lap(LAP2);
  EXPECT_EQ(g->maxval(), 120) << "never narrowed";
  // One removal for each of the four requested names, so the three entries without data are
  // removed from the gauge too.
  EXPECT_EQ(g->removed.size(), 4u);
  EXPECT_EQ(c->selected_laps(), std::vector<SourceRef>{LAP1});

  // Index errors of the gauge are swallowed; an empty index moves nothing.
  c->update_data_index(LAP1, 3);
  // Above the recording gauge's limit of 10, so it throws; only the 3 is recorded.
  c->update_data_index(LAP1, 99);
  c->update_data_index(LAP1, std::nullopt);
  EXPECT_EQ(g->indexes, std::vector<long long>{3});
}

TEST_F(AnalysisWidgetTest, RawChannelsGetEveryChannelAndLoseThemAllAtOnce) {
  auto c = cell();
  c->add_lap(LAP1);
  c->update_gauge(JsonNode(Json::parse(R"({"Gauge Type": {"gauge": "Raw Channels"}})")));
  answer();
  RecordingGauge* g = gauge(*c);
  ASSERT_EQ(g->results.size(), 1u);
  EXPECT_EQ(g->results[0].first, (Names{"Speed", "RPM"})) << "\"*\": every key of the answer";
  // "*" is expanded to the channels held for the lap, so the gauge gets one removal each for Speed
  // and RPM.
  c->remove_channel("*", LAP1);
  EXPECT_EQ(g->removed.size(), 2u);
  EXPECT_TRUE(c->channel_data().empty());
}

TEST_F(AnalysisWidgetTest, AnswersForADeselectedLapOrAReplacedGaugeAreDropped) {
  auto c = cell();
  c->add_lap(LAP1);
  c->update_gauge(JsonNode(Json::parse(R"({"Gauge Type": {"gauge": "Analog"}, "Channel": {"channel": "Speed"}})")));
  // Must be set before the delay passes, so that the request goes out but its answer stays on the
  // way while the lap is removed.
  source.set_hold(true);
  clock.advance(AnalysisWidget::ADD_LIVE_LAP_DELAY);
  ASSERT_EQ(source.requests.size(), 1u);
  c->remove_lap(LAP1);
  source.release_held();
  clock.tick();
  EXPECT_TRUE(gauge(*c)->results.empty()) << "a deselected lap is never drawn";

  // Rebuilt while an answer is on the way: the new gauge gets only its own answers.
  c->add_lap(LAP1);
  clock.advance(AnalysisWidget::ADD_LIVE_LAP_DELAY);
  RecordingGauge* first = gauge(*c);
  // The same configuration still builds a new gauge and destroys the old one.
  c->update_gauge(c->gauge_config());
  EXPECT_EQ(first->destroyed, 1);
  // The clock has not moved since the rebuild, so the answer released here is to a request made
  // for the replaced gauge.
  source.release_held();
  clock.tick();
  EXPECT_TRUE(gauge(*c)->results.empty());
  source.set_hold(false);
  answer();
  EXPECT_EQ(gauge(*c)->results.size(), 1u);

  // A reload removes every channel it holds and asks again.
  emit gauge(*c)->reload_data();
  // This type adds no preset channels, so Speed is the only one to remove.
  EXPECT_EQ(gauge(*c)->removed.size(), 1u);
  answer();
  EXPECT_EQ(gauge(*c)->results.size(), 2u);
}

TEST_F(AnalysisWidgetTest, TypesAreMigratedUnknownOnesKeptAndMissingOnesRefused) {
  test::LogCapture log(spdlog::level::info);
  auto c = cell();
  JsonNode config(Json::parse(R"({"Gauge Type": {"gauge": "Tiny Digital"}})"));
  EXPECT_TRUE(c->update_gauge(config));
  // Read through the caller's own node: the migration rewrites the configuration passed in, not a
  // private copy.
  EXPECT_EQ((*config)["Gauge Type"]["gauge"], "Digital");
  EXPECT_TRUE(log.contains("AnalysisWidget: migrated gauge Tiny Digital to Digital"));

  const Json future = Json::parse(R"({"Gauge Type": {"gauge": "Hologram"}, "Channel": {"channel": "Speed"}})");
  JsonNode stored(future);
  c->update_gauge(stored);
  EXPECT_FALSE(c->has_current_gauge());
  EXPECT_EQ(c->unknown_gauge_type(), "Hologram");
  // Compared with a separate copy, so a change to the stored node would show. An unknown type
  // keeps its configuration intact.
  EXPECT_TRUE(json::same_value(*stored, future));
  c->add_lap(LAP1);
  answer();
  EXPECT_TRUE(source.requests.empty()) << "nothing asked for a gauge that does not exist";

  // With no type at all the update is refused, and the unknown name remembered from the previous
  // update is cleared.
  EXPECT_FALSE(c->update_gauge(JsonNode(Json::object())));
  EXPECT_EQ(c->unknown_gauge_type(), "");
}

TEST(AnalysisWidgetRules, VisualSettingsAreDroppedOnlyWhenTheTypeChangedAndTheLookDidNot) {
  const Json look = Json::parse(R"({"visual_settings": {"needle_color": [1, 0, 0, 1]}})");
  struct Case {
    const char* name;
    const char* current_type;
    const char* new_type;
    bool new_look_changed;
    bool kept;
  };
  for (const auto& k : std::vector<Case>{{"type changed, look untouched", "Analog", "Digital", false, false},
                                         {"same type", "Analog", "Analog", false, true},
                                         {"type and look changed", "Analog", "Digital", true, true}}) {
    Json current = {{"Gauge Type", {{"gauge", k.current_type}}}, {"Settings", look}};
    Json updated = {{"Gauge Type", {{"gauge", k.new_type}}}, {"Settings", look}};
    // Turns the needle from [1, 0, 0, 1] to [0, 1, 0, 1], so the new look no longer equals the
    // current one and survives the change of type.
    if (k.new_look_changed) updated["Settings"]["visual_settings"]["needle_color"] = {0, 1, 0, 1};
    // Edits the second argument in place; the first serves as the state before the edit.
    AnalysisWidget::post_process_visual_settings(current, updated);
    EXPECT_EQ(updated["Settings"].contains("visual_settings"), k.kept) << k.name;
  }
}

TEST_F(AnalysisWidgetTest, EditorSaveRebuildsAndRequestsAgainCancelOnANewCellRemovesIt) {
  auto c = cell();
  c->add_lap(LAP1);
  JsonNode config(Json::parse(R"({"Gauge Type": {"gauge": "Analog"}, "Channel": {"channel": "Speed"}})"));
  c->update_gauge(config);
  answer();
  ASSERT_EQ(source.requests.size(), 1u);
  RecordingGauge* before = gauge(*c);

  std::vector<SourceRef> asked_for;
  c->on_request_available_channels = [&](const std::vector<SourceRef>& laps,
                                         std::function<void(const ChannelMetaList&)> cb) {
    asked_for = laps;
    cb({});
  };
  c->show_customize_dialog();
  ASSERT_TRUE(c->editor());
  EXPECT_EQ(asked_for, std::vector<SourceRef>{LAP1});
  // Nothing was edited, yet saving still replaces the gauge.
  EXPECT_TRUE(c->editor_save());
  EXPECT_NE(gauge(*c), before);
  // Node identity, not equal content: after a save, the page and the cell must still share one
  // node.
  EXPECT_TRUE(config.same_node(c->gauge_config())) << "the page's entry is the cell's configuration";
  answer();
  EXPECT_EQ(source.requests.size(), 2u) << "every channel again for every lap";

  // CANCEL of "Add Gauge" on a new cell removes it; on a cell with a gauge it only closes.
  int removed = 0;
  auto fresh = cell();
  fresh->on_remove = [&] { ++removed; };
  fresh->on_request_available_channels = c->on_request_available_channels;
  fresh->show_customize_dialog();
  // A refused save leaves the editor open, so the cancel that follows still has something to act
  // on.
  EXPECT_FALSE(fresh->editor_save()) << "no type chosen yet";
  fresh->editor_cancel();
  EXPECT_EQ(removed, 1);
  c->on_remove = [&] { ++removed; };
  c->show_customize_dialog();
  c->editor_cancel();
  // Still the one removal from the fresh cell: this one has a gauge, so its handler is not called.
  EXPECT_EQ(removed, 1);
}

TEST_F(AnalysisWidgetTest, LockAndGear) {
  auto c = cell();
  auto s = cell(true);
  clock.advance(AnalysisWidget::GEAR_START_DELAY);
  EXPECT_TRUE(c->gear_visible());
  c->set_locked(true);
  EXPECT_FALSE(c->gear_visible());
  EXPECT_FALSE(c->gear_released()) << "a locked cell ignores the gear";
  // A touch must not bring the gear back while the cell is locked.
  c->touched();
  EXPECT_FALSE(c->gear_visible());
  EXPECT_EQ(c->menu_items(), (QStringList{"EDIT", "DELETE"})) << "not in a freeform frame";

  s->set_locked(true);
  s->pressed();
  EXPECT_FALSE(s->editor()) << "a locked static cell ignores presses";
  // A static cell asks even with no channels, and warns about a lap added twice.
  test::LogCapture log(spdlog::level::warn);
  s->add_lap(LAP1);
  s->add_lap(LAP1);
  EXPECT_EQ(log.count_containing("StaticChannelAnalysisWidget: lap 1_5 already added"), 1u);
  answer();
  // The repeated lap is only warned about and does not cause a second request.
  ASSERT_EQ(source.requests.size(), 1u);
  EXPECT_TRUE(source.requests[0].channels.empty());
}

}  // namespace analysis_widget_test
}  // namespace velquist
