// The gauge base without a display: the type registry, type migration, overrides, the value label and
// its formatters, the refresh debounce on the manual clock, and the shared configuration tree.
#include "widgets/gauges/base_gauge.h"
#include "widgets/gauges/gauge_registry.h"
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/bitmap_gauge.h"
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/heat_chart_gauge.h"
#include "widgets/gauges/histogram_gauge.h"
#include "widgets/gauges/line_chart_gauge.h"
#include "widgets/gauges/overview_gauge.h"
#include "widgets/gauges/thermal_image_gauge.h"
#include "widgets/gauges/linear_gauge.h"
#include "widgets/gauges/raw_channels_gauge.h"
#include "widgets/gauges/scatter_plot_gauge.h"
#include "widgets/gauges/time_gap_gauge.h"
#include "widgets/gauges/lap_time_gauge.h"
#include "widgets/gauges/time_delta_gauge.h"
#include "widgets/gauges/track_map_gauge.h"
#include "widgets/gauges/video_gauge.h"

#include "bare_gauge.h"
#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "util/colorsequence.h"
#include "util/viewutils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velquist {
namespace gauge_base_test {

using Names = std::vector<std::string>;
using test::series;
// What the series of the base gauge's tests hold.
const SourceRef FIRST_LAP(1, 5);
const ChannelValues TWO_VALUES{1.0, 2.0};

// Restores the process-wide names after a test that changes them.
struct GaugeConfigGuard {
  // The defaults copy the names when the guard is constructed, so declare it before the first
  // change. The destructor puts them back even when an ASSERT leaves the test early, and later
  // tests in the process then see the names unchanged.
  std::string time = GaugeConfig::time_channel, distance = GaugeConfig::distance_channel;
  Names position = GaugeConfig::position_channels;
  ~GaugeConfigGuard() {
    GaugeConfig::time_channel = time;
    GaugeConfig::distance_channel = distance;
    GaugeConfig::position_channels = position;
  }
};

// One expected tab, in the order in which the editor shows it. Title and view name are compared as
// text, so a renamed view has to be renamed here too.
struct TabRow {
  const char* title;
  const char* view;
};

// The type is what a configuration stores, the display name is what the user reads. Bargraph is
// the row in this table where they differ: it is shown as Linear.
struct RegistryRow {
  const char* type;
  const char* display;
  std::vector<TabRow> tabs;
  Names preset;
  Names user_keys;
};

// The order of rows is part of the check, because the map is compared position by position and is
// read by fixed index further down.
TEST(GaugeRegistry, RowsInOrderWithTabsAndChannelKeys) {
  GaugeConfigGuard guard;
  // The preset columns below depend on the process-wide names. Track Map's Latitude and Longitude,
  // for one, come from the position channels that this call sets.
  GaugeConfig::set_for_pages();
  const char* single = "SingleChannelSelectionView";
  const std::vector<RegistryRow> expected = {
      {"Line Chart", "Line Chart", {{"Channel", "MultiChannelSelectionView"}}, {"ElapsedTime", "Distance"}, {"Channel"}},
      {"Time Gap", "Time Gap", {}, {"ElapsedTime", "Distance", "ElapsedTime"}, {}},
      {"Heat Chart", "Heat Chart", {{"Channel", "MultiChannelSelectionView"}}, {"ElapsedTime", "Distance"}, {"Channel"}},
      {"Thermal Image", "Thermal Image", {{"Settings", "ThermalImageCustomizationView"}}, {}, {"Settings"}},
      {"Analog", "Analog", {{"Channel", single}, {"Settings", "AnalogGaugeCustomizationView"}}, {}, {"Channel"}},
      {"Digital", "Digital",
       {{"Channel", single}, {"Text Values", "DigitalGaugeTextValues"}, {"Settings", "DigitalGaugeCustomizationView"}},
       {}, {"Channel"}},
      {"Lap Time", "Lap Time", {}, {"ElapsedTime", "PredTime", "LapTime", "CurrentLap", "LapCount"}, {}},
      {"Time Delta", "Time Delta", {}, {"LapDelta", "BestLap", "LapCount"}, {}},
      {"Raw Channels", "Raw Channels", {}, {"*"}, {}},
      {"Bargraph", "Linear", {{"Channel", single}, {"Settings", "LinearGaugeCustomizationView"}}, {}, {"Channel"}},
      {"Scatter Plot", "Scatter Plot", {{"X Axis", single}, {"Y Axis", single}, {"Heat", single}}, {},
       {"X Axis", "Y Axis", "Heat"}},
      {"Histogram", "Histogram", {{"Channel", single}}, {}, {"Channel"}},
      {"Video", "Video", {{"Settings", "VideoCustomizationView"}}, {"ElapsedTime", "SessionTime"}, {}},
      {"Track Map", "Track Map", {{"Track", "TrackCustomizationView"}, {"Heat", single}}, {"Latitude", "Longitude"},
       {"Heat"}},
      {"Overview", "Overview", {{"Settings", "OverviewCustomizationView"}}, {}, {"Settings"}},
      {"Bitmap", "Bitmap", {{"Channel", single}, {"Settings", "BitmapCustomizationView"}}, {}, {"Channel"}},
  };
  const auto map = get_gauge_map();
  // Fatal on purpose: the loop indexes the expected table with the map's positions, so a longer
  // map would read past its end.
  ASSERT_EQ(map.size(), expected.size());
  for (std::size_t i = 0; i < map.size(); ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(e.type);
    EXPECT_EQ(map[i].first, e.type);
    EXPECT_EQ(map[i].second.display_name, e.display);
    const auto tabs = gauge_factory_get_config_screen_builders(e.type);
    // Stops before the inner loop could index past the shorter list of tabs. The trace above then
    // names the type that went wrong.
    ASSERT_EQ(tabs.size(), e.tabs.size());
    for (std::size_t t = 0; t < tabs.size(); ++t) {
      EXPECT_EQ(tabs[t].title, e.tabs[t].title);
      EXPECT_EQ(tabs[t].view, e.tabs[t].view);
    }
    // Order and repeats count in this comparison: Time Gap's presets name ElapsedTime twice, once
    // on each side of Distance.
    EXPECT_EQ(gauge_factory_get_preset_channels(e.type), e.preset);
    EXPECT_EQ(gauge_factory_get_user_channel_keys(e.type), e.user_keys);
    // The lookup runs backwards here, from display name to type, so "Linear" has to give
    // "Bargraph". The next line checks the forward direction through the other accessor.
    EXPECT_EQ(get_gauge_factory_name(e.display), e.type);
    EXPECT_EQ(get_gauges_info_from_factory().at(e.type), e.display);
  }
  // The pickers without colour override, and those that may be emptied.
  const auto heat = gauge_factory_get_config_screen_builders("Scatter Plot")[2];
  // Index 2 is the Heat tab, after X Axis and Y Axis. It carries both properties, while the Line
  // Chart tab below carries none.
  EXPECT_EQ(heat.properties.value("override_color"), false);
  EXPECT_EQ(heat.properties.value("allow_deselect"), true);
  EXPECT_EQ(gauge_factory_get_config_screen_builders("Heat Chart")[0].properties.value("override_color"), false);
  EXPECT_TRUE(gauge_factory_get_config_screen_builders("Line Chart")[0].properties.isEmpty());
  // Video names an explicit empty list; Time Gap none: both read as empty.
  EXPECT_TRUE(get_gauge_map()[12].second.user_channel_keys.has_value());
  // The optional tells a row that names no user channels from one that names an empty list. The
  // accessor checked in the loop gives an empty list for both, so the difference shows only in the
  // row itself.
  EXPECT_FALSE(get_gauge_map()[1].second.user_channel_keys.has_value());
  // An unregistered display name gives an empty optional. The accessors that take a type throw
  // instead, as the test of unknown types below shows.
  EXPECT_EQ(get_gauge_factory_name("Tiny Digital"), std::nullopt);
}

// The presets are worked out from the names in force at the time of the call. A list kept from
// before a change of the names would be out of date.
TEST(GaugeRegistry, PresetChannelsFollowTheProcessWideNames) {
  GaugeConfigGuard guard;
  // A single position channel to start with, so that the switch to the pair is visible in the
  // result.
  GaugeConfig::position_channels = {"Position"};
  GaugeConfig::time_channel = "ElapsedTime";
  EXPECT_EQ(gauge_factory_get_preset_channels("Track Map"), Names{"Position"});
  GaugeConfig::set_for_pages();  // what the dashboard does when it starts
  // The extra parentheses keep the macro from splitting the braced list at its comma. The one-name
  // list above has no comma and needs none.
  EXPECT_EQ(gauge_factory_get_preset_channels("Track Map"), (Names{"Latitude", "Longitude"}));
  EXPECT_EQ(gauge_factory_get_preset_channels("Analog"), Names{});
  // Changing only the time channel has to show in the first preset of a Line Chart, the place
  // where the table above expects ElapsedTime.
  GaugeConfig::time_channel = "Utc";
  EXPECT_EQ(gauge_factory_get_preset_channels("Line Chart")[0], "Utc");
}

// An unknown type is an error in the four calls that take a type, rather than an empty result. A
// caller with a stored type therefore has to migrate it first or be ready to catch.
TEST(GaugeRegistry, UnknownTypesFailEveryAccessor) {
  EXPECT_THROW(gauge_factory_create("Speedo"), GaugeTypeError);
  EXPECT_THROW(gauge_factory_get_config_screen_builders("Speedo"), GaugeTypeError);
  EXPECT_THROW(gauge_factory_get_preset_channels("Speedo"), GaugeTypeError);
  EXPECT_THROW(gauge_factory_get_user_channel_keys("Speedo"), GaugeTypeError);
  EXPECT_THROW(gauge_factory_create("Tiny Digital"), GaugeTypeError) << "only its successor is registered";
}

TEST(GaugeRegistry, EveryTypeCreatesAGaugeAndTinyDigitalMigrates) {
  // The loop runs over the registry itself, so a newly registered type lands in the last branch
  // and fails until it gets a branch of its own here.
  for (const auto& [type, row] : get_gauge_map()) {
    auto gauge = gauge_factory_create(type, nullptr, {{"title", "T"}});
    // Fatal, because the following lines dereference the pointer.
    ASSERT_TRUE(gauge) << type;
    EXPECT_EQ(gauge->title(), "T") << "properties reach the new gauge";
    if (type == "Raw Channels") {
      EXPECT_TRUE(dynamic_cast<RawChannelsGauge*>(gauge.get()));
    } else if (type == "Digital") {
      EXPECT_TRUE(dynamic_cast<DigitalGauge*>(gauge.get()));
    } else if (type == "Line Chart") {
      EXPECT_TRUE(dynamic_cast<LineChartGauge*>(gauge.get()));
      // A dynamic_cast also succeeds for a derived class, so the cast above alone would not tell a
      // plain line chart from a time gap gauge built on it.
      EXPECT_FALSE(dynamic_cast<TimeGapGauge*>(gauge.get()));
    } else if (type == "Time Gap") {
      EXPECT_TRUE(dynamic_cast<TimeGapGauge*>(gauge.get()));
    } else if (type == "Heat Chart") {
      EXPECT_TRUE(dynamic_cast<HeatChartGauge*>(gauge.get()));
    } else if (type == "Scatter Plot") {
      EXPECT_TRUE(dynamic_cast<ScatterPlotGauge*>(gauge.get()));
    } else if (type == "Analog") {
      EXPECT_TRUE(dynamic_cast<AnalogGauge*>(gauge.get()));
    } else if (type == "Bargraph") {
      EXPECT_TRUE(dynamic_cast<LinearGauge*>(gauge.get()));
    } else if (type == "Lap Time") {
      EXPECT_TRUE(dynamic_cast<LapTimeGauge*>(gauge.get()));
    } else if (type == "Time Delta") {
      EXPECT_TRUE(dynamic_cast<TimeDeltaGauge*>(gauge.get()));
    } else if (type == "Overview") {
      EXPECT_TRUE(dynamic_cast<OverviewGauge*>(gauge.get()));
    } else if (type == "Thermal Image") {
      EXPECT_TRUE(dynamic_cast<ThermalImageGauge*>(gauge.get()));
    } else if (type == "Track Map") {
      EXPECT_TRUE(dynamic_cast<TrackMapGauge*>(gauge.get()));
    } else if (type == "Histogram") {
      EXPECT_TRUE(dynamic_cast<HistogramGauge*>(gauge.get()));
    } else if (type == "Bitmap") {
      EXPECT_TRUE(dynamic_cast<BitmapGauge*>(gauge.get()));
    } else if (type == "Video") {
      EXPECT_TRUE(dynamic_cast<VideoGauge*>(gauge.get()));
    } else {
      // Records a failure without leaving the test, so the remaining types are still checked.
      ADD_FAILURE() << "a registered type without its own gauge: " << type;
    }
  }

  // The lenient parser stands in for a stored configuration. The migration changes the object it
  // is given and also returns the new type.
  Json config = json::parse_lenient(R"({"Gauge Type": {"gauge": "Tiny Digital"}, "Channel": {"channel": "RPM"}})");
  EXPECT_EQ(migrate_gauge_config(config), "Digital");
  // Compared as text rather than by value, because a comparison by value would not notice keys
  // that changed places.
  EXPECT_EQ(json::to_wire(config), R"({"Gauge Type":{"gauge":"Digital"},"Channel":{"channel":"RPM"}})")
      << "stored back in place, order kept";
  // The configuration has been migrated once already, so this second call also shows that
  // repeating the migration is harmless: "Digital" stays "Digital". The result is an optional and
  // is dereferenced because a type is present.
  auto gauge = gauge_factory_create(*migrate_gauge_config(config));
  EXPECT_TRUE(dynamic_cast<DigitalGauge*>(gauge.get())) << "the successor's own gauge, not a stand-in";
  Json no_type = json::parse_lenient(R"({"Channel": {}})");
  // Without a "Gauge Type" entry there is nothing to migrate, and the caller gets an empty
  // optional instead of a default type.
  EXPECT_EQ(migrate_gauge_config(no_type), std::nullopt);
  EXPECT_EQ(migrate_gauge_type("Analog"), "Analog");
}

// ---------------------------------------------------------------------------------------------------

TEST(BaseGauge, SelectOverrides) {
  // Shared by the test and the gauges below: asking the same sequence for the same name gives the
  // colour to compare with, whichever colour that is.
  auto sequence = std::make_shared<ColorSequence>();
  // The sequence colour of the channel name, whatever colour the process gave it first.
  const Rgba seq_color = sequence->get_color("RPM");
  // The channel's own range and precision are the fallback in the cases below, and they are odd
  // enough not to be mistaken for defaults.
  const auto rpm = series("RPM", FIRST_LAP, TWO_VALUES, {.min = -5, .max = 50, .precision = 1});
  // One configuration as JSON text and the overrides expected from it for the channel RPM on the
  // tab "Channel".
  struct Case {
    const char* what;
    const char* config;
    double minval, maxval;
    int precision;
    bool autoselect;
    Rgba color;
  };
  // Each key falls back on its own. In the last case the text "-10" is read as the number -10,
  // while "x" is no number and leaves the maximum at 50. A precision stored as 2.0 is read as the
  // integer 2.
  const Case cases[] = {
      {"no tab", R"({})", -5, 50, 1, true, seq_color},
      {"no overrides", R"({"Channel": {"channel": "RPM"}})", -5, 50, 1, true, seq_color},
      {"other channel", R"({"Channel": {"overrides": {"Speed": {"min_value": 3}}}})", -5, 50, 1, true, seq_color},
      {"all set", R"({"Channel": {"overrides": {"RPM": {"min_value": 0, "max_value": 9000, "precision": 2.0,
                     "autoselect_color": false, "base_color": [1, 0, 0, 1]}}}})",
       0, 9000, 2, false, Rgba{1, 0, 0, 1}},
      {"no colour: white", R"({"Channel": {"overrides": {"RPM": {"autoselect_color": false}}}})", -5, 50, 1, false,
       Rgba{1, 1, 1, 1}},
      {"nulls keep the channel's", R"({"Channel": {"overrides": {"RPM": {"min_value": null, "precision": null,
                     "autoselect_color": null}}}})",
       -5, 50, 1, true, seq_color},
      {"another tab", R"({"X Axis": {"overrides": {"RPM": {"max_value": 7}}}})", -5, 50, 1, true, seq_color},
      {"numbers as text", R"({"Channel": {"overrides": {"RPM": {"min_value": "-10", "max_value": "x"}}}})", -10, 50,
       1, true, seq_color},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new gauge for each case, so nothing carries over from the configuration before.
    BaseGauge gauge;
    gauge.set_color_sequence(sequence);
    gauge.set_gauge_config(JsonNode(json::parse_lenient(c.config)));
    const GaugeOverrides o = gauge.select_overrides(*rpm, "Channel");
    EXPECT_EQ(o.minval, c.minval);
    EXPECT_EQ(o.maxval, c.maxval);
    EXPECT_EQ(o.precision, c.precision);
    EXPECT_EQ(o.autoselect_color, c.autoselect);
    EXPECT_EQ(o.base_color, c.color);
  }

  BaseGauge unset;  // no configuration at all
  // A gauge that was given no configuration must not fail on the lookup. It uses the channel's own
  // values.
  EXPECT_EQ(unset.select_overrides(*rpm, "Channel").maxval, 50);

  GaugeOverrides o;
  o.minval = -10;
  o.maxval = 10;
  // -10..10 counts as a plus-minus range, while 0..10 just below does not.
  EXPECT_TRUE(o.is_plus_minus_gauge());
  o.minval = 0;
  EXPECT_FALSE(o.is_plus_minus_gauge());
  o.maxval = 0;
  // An empty range of 0..0 gives a tiny positive number instead of 0, so that a division by it
  // stays defined.
  EXPECT_EQ(o.minmax_range(), 1e-09);
}

// The percentage is the value's place in the range: 50 in 0..200 is 25, and 0 in -100..100 is (0 +
// 100) / 200, or 50. The result stays within 0 to 100, and a missing value reads as 0.
TEST(BaseGauge, ValueToPercent) {
  struct Case {
    double minval, maxval;
    std::optional<double> value;
    double percent;
  };
  const Case cases[] = {
      {5, 5, 7, 0},         // a zero range counts as 1
      {0, 200, 250, 100},   // clamped
      {0, 200, -3, 0},
      {0, 200, 50, 25},
      {-100, 100, 0, 50},
      {0, 100, std::nullopt, 0},  // no value
  };
  for (const auto& c : cases) {
    BaseGauge g;
    g.set_minval(c.minval);
    g.set_maxval(c.maxval);
    g.set_value(c.value);
    EXPECT_DOUBLE_EQ(g.value_to_percent(), c.percent) << c.minval << ".." << c.maxval;
  }
}

TEST(BaseGauge, FormattersByChannelType) {
  // Called for its effect, with the result dropped: the formatter is chosen by channel name, and
  // the types behind the names come from this registry.
  SystemChannels::get_instance();  // the built-in registry
  BaseGauge g;
  struct Case {
    const char* channel;
    int precision;
    std::optional<double> value;
    QString text;
    bool fixed_point;
  };
  // Lap times are held in minutes: 65.2 / 60 is about 1.0867, which the formatter turns back into
  // one minute and 5.20 seconds.
  const double lap = (65.2) / 60.0;  // 1:05.20 in minutes
  // The precision matters only for the fixed-point rows: 4 still gives a lap time two decimals. A
  // position shows "---" with or without a value, and an unknown channel is treated as a plain
  // number, so 3.14159 at precision 1 is "3.1".
  const Case cases[] = {
      {"LapTime", 4, lap, "1:05.20", false},
      {"LapTime", 4, std::nullopt, NULL_LAP_TIME, false},
      {"Utc", 0, 1700000000000.0, format_utc_millis(1700000000000.0), false},
      {"Utc", 0, std::nullopt, "--:--:--", false},
      {"Latitude", 6, 45.123456, "---", false},
      {"Latitude", 6, std::nullopt, "---", false},
      {"Speed", 2, 12.5, "12.50", true},
      {"Speed", 2, std::nullopt, "--", true},
      {"NoSuchChannel", 1, 3.14159, "3.1", true},
      {"RPM", 0, 6500.4, "6500", true},
  };
  for (const auto& c : cases) {
    const ValueFormatter f = g.get_value_formatter(c.channel, c.precision);
    EXPECT_EQ(f(c.value), c.text) << c.channel;
    // The flag tells the label whether the text is a plain decimal number. The next test shows
    // what depends on it: trailing zeros are dropped from such a number, but not from a clock.
    EXPECT_EQ(f.fixed_point, c.fixed_point) << c.channel;
  }
}

// The label drops zeros at the end of the decimals, so "12.50" becomes "12.5" and "3.00" becomes
// "3". Zeros of a whole number are digits that count: "100" must not become "1".
TEST(BaseGauge, ValueLabel) {
  struct Case {
    const char* what;
    std::optional<int> precision;
    bool utc_formatter;
    std::optional<double> value;
    QString text;
  };
  const Case cases[] = {
      {"precision 2, 3", 2, false, 3.0, "3"},
      {"precision 2, 12.50", 2, false, 12.5, "12.5"},
      {"precision 0, 10", 0, false, 10.0, "10"},
      {"precision 0, 100 keeps its zeros", 0, false, 100.0, "100"},
      {"null precision counts as 0", std::nullopt, false, 2.0, "2"},
      {"no value", 2, false, std::nullopt, "--"},
      {"a clock keeps its zeros", 2, true, 0.0, "12:34:50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BaseGauge g;
    g.set_precision(c.precision);
    if (c.utc_formatter) {
      // The text ends in a zero on purpose. With the fixed-point flag false it has to come through
      // unchanged, not cut to "12:34:5".
      g.set_value_formatter({[](std::optional<double>) { return QStringLiteral("12:34:50"); }, false});
    } else {
      // The formatter gets a missing precision as 0, the same reading that is expected of the
      // label.
      g.set_value_formatter(fixed_point_formatter(c.precision.value_or(0)));
    }
    g.set_value(1234.5);  // a change, so the next value is one too
    g.set_value(c.value);
    EXPECT_EQ(g.formatted_value(), c.text);
  }
  BaseGauge unset;  // no formatter: fixed point with the precision
  unset.set_precision(1);
  // 7.24 rounded to one decimal is 7.2, which shows that the gauge's own precision is used when no
  // formatter is set.
  unset.set_value(7.24);
  EXPECT_EQ(unset.formatted_value(), "7.2");
}

// Counts its redraws.
class CountingGauge : public BaseGauge {
 public:
  // Redraws and value changes are counted apart, because a value change has its own hook and a
  // test has to see which of the two ran.
  int refreshes = 0;
  int value_hooks = 0;
  void refresh_view() override { ++refreshes; }
  void refresh_value() override { ++value_hooks; }
};

// Each request starts the quarter second anew, so a burst gives one redraw. The requests come at
// 0, 0.025, 0.05, 0.075 and 0.1 s, which makes the redraw due at 0.35 s.
TEST(BaseGauge, FiveRefreshRequestsWithinATenthGiveOneRedrawAQuarterAfterTheLast) {
  // Declared outside the inner block so that the clock outlives the gauge and can still be
  // advanced after the gauge is gone.
  test::ScopedFrameClock clock;
  {
    CountingGauge g;
    for (int i = 0; i < 5; ++i) {
      g.schedule_refresh_view();
      // No step after the fifth request, so the time is exactly 0.1 s when the loop ends.
      if (i < 4) clock.advance(0.025);
    }
    // The last request came at 0.1 s.
    clock.advance(0.249);
    EXPECT_EQ(g.refreshes, 0) << "not before 0.25 s after the last request";
    // Brings the time since the last request from 0.249 to 0.25 s, the point at which the redraw
    // is due.
    clock.advance(0.001);
    EXPECT_EQ(g.refreshes, 1);
    clock.advance(1.0);
    EXPECT_EQ(g.refreshes, 1) << "one redraw for the burst";
    // Leaves a redraw pending when the block ends. If the destructor did not cancel it, the
    // advance below would call into a destroyed gauge.
    g.schedule_refresh_view();
  }
  clock.advance(1.0);  // a gauge destroyed with a pending redraw: nothing runs
}

TEST(BaseGauge, DefaultAddResultsStoresEachLapAndRecolours) {
  CountingGauge g;
  auto sequence = std::make_shared<ColorSequence>();
  g.set_color_sequence(sequence);
  // The key is the text of the gauge's list of entries, and the empty list is "[]". Each entry
  // adds its channel and lap, as the keys below show.
  EXPECT_EQ(g.color(), sequence->get_color("[]")) << "an empty gauge has a colour of its own";

  ChannelResults lap1;
  lap1.set("RPM", series("RPM", SourceRef(1, 5), TWO_VALUES, {.max = 9000}));
  ChannelResults lap2;
  lap2.set("RPM", series("RPM", SourceRef(2, 5), TWO_VALUES, {.max = 9000}));
  g.add_results({"RPM"}, lap1);
  EXPECT_EQ(g.color(), sequence->get_color("[(RPM, 1_5)]"));
  g.add_results({"RPM"}, lap2);
  const Rgba two_laps = g.color();
  EXPECT_EQ(two_laps, sequence->get_color("[(RPM, 1_5), (RPM, 2_5)]")) << "the colour follows the gauge's laps";
  // Entries are keyed by channel and lap. The repeated lap keeps its place in the list, so the key
  // text stays the same and with it the colour.
  g.add_results({"RPM"}, lap1);  // the same lap again replaces its entry
  EXPECT_EQ(g.color(), two_laps);
  ASSERT_EQ(g.channel_values.size(), 2u);
  // An entry is a pair whose first part is itself a pair of channel and lap, hence first.second
  // for the lap.
  EXPECT_EQ(g.channel_values[0].first.second, SourceRef(1, 5));
  EXPECT_EQ(g.channel_values[1].first.second, SourceRef(2, 5));
  // Three calls, three redraws, the replacing one included. No clock is advanced in this test, so
  // these do not go through the delayed refresh.
  EXPECT_EQ(g.refreshes, 3) << "redrawn at once";
  EXPECT_EQ(color_key(SourceRef(2, 5)), "2_5");

  std::vector<std::shared_ptr<ChannelData>> list;
  auto a = series("A", FIRST_LAP, TWO_VALUES, {.max = 1});
  BaseGauge::append_channel_data(list, a);
  BaseGauge::append_channel_data(list, a);
  BaseGauge::append_channel_data(list, series("A", FIRST_LAP, TWO_VALUES, {.max = 1}));
  // The list compares pointers, not contents: the second append of "a" is dropped, and the
  // separately built series with equal values is kept.
  EXPECT_EQ(list.size(), 2u) << "the same object once; an equal one is another entry";
  // Adding results does not run the value hook. Setting a value does, once.
  EXPECT_EQ(g.value_hooks, 0);
  g.set_value(5);
  EXPECT_EQ(g.value_hooks, 1);
}

// ---------------------------------------------------------------------------------------------------

// Exposes the result loop the single-value gauges share.
class ShowingGauge : public BaseGauge {
 public:
  using BaseGauge::for_each_shown_series;
  using BaseGauge::ShownSeries;
};

TEST(BaseGauge, ShownSeriesLiveAlwaysRecordedWithValuesInOrder) {
  ShowingGauge g;
  auto sequence = std::make_shared<ColorSequence>();
  g.set_color_sequence(sequence);
  // The helper fills in two values, so the series is emptied on the next line. An empty live
  // series is still shown, an empty recorded one is skipped.
  auto live_empty = series("Live", SourceRef::live(), TWO_VALUES, {.max = 1});
  live_empty->values = ChannelValues{};
  auto recorded_empty = series("Empty", SourceRef(2, 5), TWO_VALUES, {.max = 1});
  recorded_empty->values = ChannelValues{};
  ChannelResults results;
  // A channel can be present in the results without a series, and the loop has to step over it.
  results.set("Null", nullptr);
  results.set("Empty", recorded_empty);
  results.set("Live", live_empty);
  results.set("RPM", series("RPM", SourceRef(1, 5), TWO_VALUES, {.max = 9000}));
  // This series has values and would be shown. Only the lap filter passed as the last argument
  // below keeps it out.
  results.set("Speed", series("Speed", SourceRef(3, 5), TWO_VALUES, {.max = 300}));

  std::vector<std::string> shown;
  g.for_each_shown_series(
      results,
      [&](const ShowingGauge::ShownSeries& s) {
        shown.push_back(s.channel);
        if (s.channel == "RPM") {
          EXPECT_EQ(s.lap, SourceRef(1, 5));
          // The lap colour is looked up under the lap's own key, "1_5" for SourceRef(1, 5), in the
          // form that color_key returns.
          EXPECT_EQ(s.lap_color, sequence->get_color("1_5"));
          EXPECT_EQ(s.overrides.maxval, 9000);
        }
        return true;
      },
      [](const SourceRef& lap) { return lap != SourceRef(3, 5); });
  EXPECT_EQ(shown, (Names{"Live", "RPM"})) << "no null, no recorded lap without values, none refused";
  EXPECT_TRUE(g.value_formatter()) << "set from the shown channel's overrides";

  shown.clear();
  // No lap filter this time, so Speed would be next. That it is missing from the list shows that
  // returning false after RPM ended the loop.
  g.for_each_shown_series(results, [&](const ShowingGauge::ShownSeries& s) {
    shown.push_back(s.channel);
    return s.channel != "RPM";
  });
  EXPECT_EQ(shown, (Names{"Live", "RPM"})) << "false ends the loop";

  ShowingGauge plain;
  plain.for_each_shown_series(results, [&](const ShowingGauge::ShownSeries& s) {
    EXPECT_EQ(s.lap_color, (Rgba{1, 1, 1, 1})) << "white without a colour sequence";
    return false;
  });
}

TEST(BaseGauge, LapListsAppendOnlyCompleteLapsFindAndErase) {
  const SourceRef lap(1, 5);
  ChannelResults results;
  results.set("X", series("X", lap, TWO_VALUES, {.max = 1}));
  results.set("Y", series("Y", lap, TWO_VALUES, {.max = 1}));
  // One list of series per channel, in which a lap is found by its lap reference.
  OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>> data;
  // The results lack Z, so the call returns false before X or Y is stored. Otherwise the channels'
  // lists would no longer cover the same laps.
  EXPECT_FALSE(BaseGauge::append_complete_lap(data, {"X", "Y", "Z"}, results));
  EXPECT_TRUE(data.empty()) << "a lap lacking a channel adds nothing";
  EXPECT_TRUE(BaseGauge::append_complete_lap(data, {"X", "Y"}, results));
  // The repeat returns true although it adds nothing: the result says that the lap was complete,
  // not that the lists grew.
  EXPECT_TRUE(BaseGauge::append_complete_lap(data, {"X", "Y"}, results));
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data.find("X")->size(), 1u) << "the same series once";

  EXPECT_EQ(BaseGauge::find_lap_data(data.find("X"), lap), *results.find("X"));
  EXPECT_EQ(BaseGauge::find_lap_data(data.find("X"), SourceRef(2, 5)), nullptr);
  // Z has no list in the map, and the lookup has to answer with null for that as well as for a lap
  // that is not in a list.
  EXPECT_EQ(BaseGauge::find_lap_data(data.find("Z"), lap), nullptr);
  EXPECT_TRUE(BaseGauge::erase_lap_data(*data.find("X"), lap));
  // The second erase finds nothing and says so. It dereferences the list again, so erasing the
  // last lap must leave the channel's empty list in the map.
  EXPECT_FALSE(BaseGauge::erase_lap_data(*data.find("X"), lap));

  ChannelData no_lap;
  // Data without a lap gets the reference (0, "") rather than an error, so it can still be
  // compared with others.
  EXPECT_EQ(lap_ref_of(no_lap), SourceRef(0, ""));
  EXPECT_EQ(lap_ref_of(**results.find("X")), lap);
}

TEST(GaugeConfiguration, OneSharedTreeAndDeepCopiesForEditors) {
  // A page's stored entry (as the preferences hand it out) and its cell's configuration are one object.
  auto page = std::make_shared<Json>(json::parse_lenient(
      R"({"dash_name": "Main", "gauges": [[{"config": {"Gauge Type": {"gauge": "Track Map"}, "Track": {}}}]]})"));
  // The node keeps the shared root together with a path into it, here row 0, column 0. Reading or
  // writing through it therefore reaches the page's own tree, not a copy.
  const JsonNode cell_config(page, Json::json_pointer("/gauges/0/0/config"));
  BaseGauge gauge;
  gauge.set_gauge_config(cell_config);
  // The gauge must hold the same place in the same tree. A configuration that is merely equal
  // would lose what the gauge writes back.
  EXPECT_TRUE(gauge.gauge_config().same_node(cell_config));
  // The gauge remembers something in its configuration: the stored page sees it at once.
  gauge.gauge_config().child("Track").get()["last_center"] = Json::array({45.1, -93.2});
  EXPECT_EQ(json::to_wire((*page)["gauges"][0][0]["config"]["Track"]),
            R"({"last_center":[45.1,-93.2]})");

  // An editor works on a deep copy; the page changes only when the copy replaces it.
  Json copy = cell_config.deep_copy();
  // A write to the copy alone. The check below reads the page, which must not have the new key
  // yet.
  copy["Track"]["track_id"] = "abc";
  EXPECT_FALSE((*page)["gauges"][0][0]["config"]["Track"].contains("track_id"));
  *cell_config = copy;
  EXPECT_EQ((*page)["gauges"][0][0]["config"]["Track"]["track_id"], "abc");
  // Position 1 is right behind the opening brace, so "Gauge Type" is still the first key after the
  // whole entry was replaced.
  EXPECT_EQ(json::to_wire(*cell_config).find(R"("Gauge Type")"), 1u) << "insertion order kept";

  // A path that leads nowhere can be asked about without an exception, and a node made without a
  // tree reads as null.
  EXPECT_FALSE(JsonNode(page, Json::json_pointer("/nothing/here")).exists());
  EXPECT_TRUE(JsonNode().null());
}

TEST(GaugeConfiguration, LookMapsCompareByValue) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Numbers are equal by value, so 1 is 1.0 and 0 is -0.0, and the order of an object's keys does
  // not matter. Array order does, a key set to null differs from a missing key, and true or "1" is
  // not the number 1.
  const Case cases[] = {
      {"1", "1.0", true},
      {R"({"w": 1, "c": [1, 0, 0, 1]})", R"({"c": [1.0, 0, 0, 1.0], "w": 1.0})", true},
      {R"({"w": 1})", R"({"w": 1.5})", false},
      {R"({"w": 1})", R"({"w": 1, "x": null})", false},
      {"true", "1", false},
      {R"(["a", 2])", R"([2, "a"])", false},
      {R"({"n": {"deep": 0}})", R"({"n": {"deep": -0.0}})", true},
      {R"("1")", "1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::same_value(json::parse_lenient(c.a), json::parse_lenient(c.b)), c.same) << c.a << " vs " << c.b;
  }
}

}  // namespace gauge_base_test
}  // namespace velquist
