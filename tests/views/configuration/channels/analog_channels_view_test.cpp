// The analog inputs tab: the smoothing slider both ways, the map grid's refusals, the plot per scaling
// mode, the linear fields and preset import.
#include "views/configuration/channels/analog_channels_view.h"
#include "util/field_filters.h"
#include "views/configuration/channels/smoothing.h"

#include "views/configuration/config_test_support.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace analog_channels_view_test {

// Checks the analog inputs tab from its arithmetic up to its editors: slider position against
// alpha, plotted points for each scaling mode, then a whole tab. The arithmetic is run from tables
// of cases, while the tab tests open an item and drive its editor, which writes into the record
// inside the configuration. For the other direction a test changes the record, calls
// on_config_updated and expects the open editor to follow without a stale mark. Input that is
// refused must leave the record as it was.
TEST(Smoothing, PositionToAlphaAndLabel) {
  struct Case {
    int position;
    double alpha;
    QString label;
  } cases[] = {
      {0, 1.0, "Min"}, {1000000, 0.0, "Max"}, {200000, 0.08, "20"}, {500000, 0.05, "50"}, {1, 0.0999999, "0"},
      {999999, 0.0000001, "99"},
  };
  // Alpha falls in a straight line from 0.1 to 0: position 200000 gives 0.1 * (1 - 0.2) = 0.08.
  // Position 0 is the exception and gives 1.0. The label drops the fraction, so 999999 shows "99",
  // and only the two ends are named.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(smoothing::alpha_from_position(c.position), c.alpha) << c.position;
    EXPECT_EQ(smoothing::label(c.position), c.label) << c.position;
  }
  // EXPECT_DOUBLE_EQ accepts a tiny rounding difference that would still be written out as a long
  // row of digits; comparing the text does not.
  EXPECT_EQ(Json(smoothing::alpha_from_position(200000)).dump(), "0.08") << "no binary tail in the configuration";
}

// Both 0.1 and 1.0 land on position 0, so an alpha of 0.1 does not survive the way to the slider
// and back: position 0 stands for 1.0.
TEST(Smoothing, AlphaToPositionClampedToTheSlider) {
  struct Case {
    double alpha;
    int position;
  } cases[] = {
      {1.0, 0}, {0.02, 800000}, {0.08, 200000}, {0.0, 1000000}, {0.1, 0},
      // Outside the slider's range: the nearest end.
      {0.5, 0}, {-0.3, 1000000},
  };
  for (const auto& c : cases) EXPECT_EQ(smoothing::position_from_alpha(c.alpha), c.position) << c.alpha;
}

// RAW ignores factor and offset and draws y = x up to 5. LINEAR draws y = 2x + 1 at steps of 1.25,
// so the second point is (1.25, 3.5) and the last (5, 11). MAP draws the map's own pairs, so its
// line ends at 4.5 and not at 5.
TEST(AnalogPlot, PointsPerMode) {
  ScalingMap map({0.5, 1.0, 2.5, 4.0, 4.5}, {0.0, 25.0, 75.5, 125.0, 150.0});
  auto raw = analog_plot_points(ANALOG_SCALING_MODE_RAW, 3.0, 9.0, map);
  ASSERT_EQ(raw.size(), 5u);
  EXPECT_EQ(raw.front(), QPointF(0, 0));
  EXPECT_EQ(raw.back(), QPointF(5, 5));
  auto linear = analog_plot_points(ANALOG_SCALING_MODE_LINEAR, 2.0, 1.0, map);
  EXPECT_EQ(linear.front(), QPointF(0, 1));
  EXPECT_EQ(linear[1], QPointF(1.25, 3.5));
  EXPECT_EQ(linear.back(), QPointF(5, 11));
  auto mapped = analog_plot_points(ANALOG_SCALING_MODE_MAP, 2.0, 1.0, map);
  EXPECT_EQ(mapped[2], QPointF(2.5, 75.5));
  EXPECT_EQ(mapped.back(), QPointF(4.5, 150));
}

struct Tab {
  Tab() : view(keywords()) { view.on_config_updated(config); }
  ConfigViewKeywords keywords() {
    ConfigViewKeywords k;
    k.ui = &ui;
    return k;
  }
  AnalogChannelEditor* open(int index) {
    // The editor exists only once the item has been expanded, so this has to come before editor()
    // is asked for.
    view.item(index)->set_collapsed(false);
    return qobject_cast<AnalogChannelEditor*>(view.item(index)->editor());
  }
  RecordingUi ui;
  LgxConfig config = rich_config();
  // Must stay the last member: its construction takes the address of ui, and the constructor then
  // fills it from config.
  AnalogChannelsView view;
};

TEST(AnalogTab, FillsWithoutWritingAndShowsTheRecord) {
  Tab t;
  ASSERT_EQ(t.view.channel_count(), 8);
  EXPECT_EQ(t.view.item(0)->title(), "Oil Press (50Hz)");
  auto* e = t.open(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id(), "analog0");
  EXPECT_EQ(e->scaling_mode(), 2);
  EXPECT_EQ(e->screen(), "map");
  EXPECT_EQ(e->smoothing_position(), 0) << "alpha 0.1 is the slider's smallest step";
  EXPECT_EQ(e->map_editor()->volts_texts(), (QStringList{"0.5", "1", "2.5", "4", "4.5"}));
  EXPECT_EQ(e->map_editor()->scaled_texts(), (QStringList{"0", "25", "75.5", "125", "150"}));
  EXPECT_EQ(e->plot_ymin(), 0);
  EXPECT_EQ(e->plot_ymax(), 150);

  // Re-reading with other map values refills the grid and marks nothing.
  t.config.analogConfig.channels[0].scalingMap.scaled[4] = 160.0;
  t.config.analogConfig.channels[0].alpha = 0.02;
  t.view.on_config_updated(t.config);
  EXPECT_EQ(e->map_editor()->scaled_texts()[4], "160");
  // Values the general form writes with an exponent are shown as plain numbers a field reads back.
  t.config.analogConfig.channels[0].scalingMap.scaled[3] = 0.000012345;
  t.config.analogConfig.channels[0].scalingMap.scaled[4] = 1500000.0;
  t.view.on_config_updated(t.config);
  EXPECT_EQ(e->map_editor()->scaled_texts().mid(3), (QStringList{"0.000012345", "1500000"}));
  for (const QString& text : e->map_editor()->scaled_texts()) {
    EXPECT_TRUE(fields::read_number(text, true).value) << text.toStdString();
  }
  t.config.analogConfig.channels[0].scalingMap.scaled[3] = 125.0;
  t.config.analogConfig.channels[0].scalingMap.scaled[4] = 160.0;
  t.view.on_config_updated(t.config);
  // From the alpha of 0.02 set further up: 0.02 is a fifth of 0.1, which leaves the slider at
  // 800000.
  EXPECT_EQ(e->smoothing_position(), 800000);
  EXPECT_EQ(e->smoothing_label(), "80");
  EXPECT_FALSE(t.config.stale());

  auto* battery = t.open(1);
  EXPECT_EQ(battery->screen(), "linear");
  EXPECT_EQ(battery->factor_text(), "1.25");
  EXPECT_EQ(battery->offset_text(), "-0.5");
  EXPECT_FALSE(t.config.stale());
}

TEST(AnalogTab, ModeSliderAndLinearFieldsWriteTheRecord) {
  Tab t;
  auto* e = t.open(1);
  AnalogChannel& ch = t.config.analogConfig.channels[1];
  Spy modified(&t.view, &BaseConfigView::on_config_modified);
  e->set_smoothing_position(200000);
  EXPECT_DOUBLE_EQ(ch.alpha.get<double>(), 0.08);
  EXPECT_EQ(e->smoothing_label(), "20");
  e->set_smoothing_position(0);
  EXPECT_EQ(ch.alpha.get<double>(), 1.0);
  e->set_smoothing_position(1000000);
  EXPECT_EQ(ch.alpha.get<double>(), 0.0);
  EXPECT_EQ(e->smoothing_label(), "Max");

  // What a field holds while a number is still being typed; the stored factor stays at 1.25.
  for (const char* bad : {"", "-", "."}) {
    e->set_factor_text(bad);
    EXPECT_EQ(ch.linearScaling.get<double>(), 1.25) << bad;
  }
  e->set_factor_text("2");
  e->set_offset_text("1");
  EXPECT_EQ(e->plot().front(), QPointF(0, 1));
  // 2 * 5 + 1 = 11, with the factor and offset just entered.
  EXPECT_EQ(e->plot().back(), QPointF(5, 11));
  e->select_mode(ANALOG_SCALING_MODE_RAW);
  EXPECT_EQ(ch.scalingMode, 0);
  EXPECT_EQ(e->screen(), "blank");
  EXPECT_EQ(e->plot().back(), QPointF(5, 5));
  EXPECT_TRUE(ch.stale);
  EXPECT_FALSE(t.config.analogConfig.channels[0].stale);
  // Three slider moves, the factor, the offset and the mode make six; the three unreadable texts
  // reported nothing.
  EXPECT_EQ(modified.count(), 6);
}

TEST(AnalogTab, MapCellsRefuseFallingVoltsWithTheUsersMessage) {
  Tab t;
  auto* e = t.open(0);
  AnalogScalingMapEditor* grid = e->map_editor();
  AnalogChannel& ch = t.config.analogConfig.channels[0];
  // The third point is lowered to 1.5 so that 2.0 on the second one would break the rising order.
  // The update then brings the grid in line before its texts are remembered.
  ch.scalingMap.raw = {0.5, 1.0, 1.5, 4.0, 4.5};
  t.view.on_config_updated(t.config);
  const ScalingMap before = ch.scalingMap;
  const QStringList shown = grid->volts_texts();
  Spy refused(grid, &AnalogScalingMapEditor::volts_refused);
  struct Case {
    int bin;
    QString text;
    QString refusal;
  } cases[] = {
      {1, "2.0", "Must be less or equal to 1.5"},
      {2, "-", "Must be greater or equal to 1.0"},
      {1, "abc", "Value must be numeric"},
  };
  // The "-" on point 2 is refused for its order and not as text: it counts as 0, which is below
  // the 1.0 before it.
  for (const auto& c : cases) {
    EXPECT_EQ(grid->confirm_volts(c.bin, c.text), c.refusal) << c.text.toStdString();
    EXPECT_EQ(ch.scalingMap, before);
    EXPECT_EQ(grid->volts_texts(), shown) << "the cells show the map's values again";
  }
  EXPECT_EQ(refused.count(), 3);
  EXPECT_FALSE(ch.stale);

  // A lone "-" on the first point counts as 0, which the map accepts.
  EXPECT_EQ(grid->confirm_volts(0, "-"), "");
  EXPECT_EQ(ch.scalingMap.getVolts(0), 0.0);
  EXPECT_EQ(grid->volts_texts()[0], "0");
  EXPECT_TRUE(ch.stale);
  grid->set_scaled_text(4, "175.5");
  EXPECT_EQ(ch.scalingMap.getScaled(4), 175.5);
  EXPECT_EQ(e->plot().back(), QPointF(4.5, 175.5));
}

TEST(AnalogTab, PresetImportIsAllOrNothing) {
  Tab t;
  auto* e = t.open(2);
  AnalogChannel& ch = t.config.analogConfig.channels[2];
  // The map is nested under "map", with the volts in "raw" and the scaled values in "scal".
  const Json preset = {{"nm", "Fuel Press"}, {"ut", "psi"}, {"sr", 25},      {"scalMod", 2},
                       {"alpha", 0.02},      {"map", {{"raw", {0.5, 1, 2, 3, 4.5}}, {"scal", {0, 10, 20, 30, 100}}}}};
  e->import_preset(preset);
  EXPECT_EQ(ch.name, "Fuel Press");
  EXPECT_EQ(ch.sampleRate, 25);
  EXPECT_EQ(e->scaling_mode(), 2);
  EXPECT_EQ(e->smoothing_label(), "80");
  EXPECT_EQ(e->map_editor()->scaled_texts()[4], "100");
  EXPECT_EQ(e->chan_id()->spinner()->text(), "Fuel Press");
  EXPECT_TRUE(ch.stale);
  // Only the channel whose editor imported the preset may be marked.
  for (std::size_t i = 0; i < t.config.analogConfig.channels.size(); ++i) {
    if (i != 2) {
      EXPECT_FALSE(t.config.analogConfig.channels[i].stale) << i;
    }
  }
  EXPECT_EQ(e->preset_data()["nm"], "Fuel Press");

  // A preset that does not read changes nothing, not even its keys before the fault.
  const AnalogChannel before = ch;
  // The name would read, but "sr" holds text where a number is needed. The check of the name
  // therefore catches a preset applied key by key.
  EXPECT_ANY_THROW(e->import_preset(Json{{"nm", "Broken"}, {"sr", "fast"}}));
  EXPECT_EQ(ch.name, before.name);
  EXPECT_EQ(ch.sampleRate, before.sampleRate);
}

// Half the width doubles the height: 350 at 800 and 700 at 400.
TEST(AnalogTab, ItemHeightFollowsTheWidth) {
  Tab t;
  t.view.set_view_width(800);
  EXPECT_EQ(t.view.accordion_item_height(), 350);
  t.view.set_view_width(400);
  EXPECT_EQ(t.view.accordion_item_height(), 700);
}

}  // namespace analog_channels_view_test
