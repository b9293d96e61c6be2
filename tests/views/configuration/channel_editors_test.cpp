// The building blocks of the channel tabs: the sample-rate choice, the channel-name choice, the
// channel editor of the "Customize Channel" dialog, and the multi-channel tab base with its lazily
// built accordion items.
#include "widgets/channels/channels_view.h"
#include "views/configuration/base_config_view.h"

#include "config_test_support.h"
#include "support/frame_clock.h"
#include "support/test_paths.h"


#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace channel_editors_test {

// Checks the models behind a channel tab from the inside out: the rate and name spinners, the
// dialog's channel editor, then a whole tab of accordion items. No window is drawn; selections are
// made on the models, and a Spy counts the signals they send. Channels are handed over by pointer,
// so a user's choice edits the test's own channel and the result is read straight from it. Filling
// a model from a channel must leave that channel as it was, which several tests check through its
// fields, its stale mark and the signal count.
QStringList offered(const SampleRateSelectorModel& sr) { return sr.spinner()->values(); }

// The maximum only cuts the list and is not offered itself: 30 ends at "25 Hz", since 50 is above
// it and 30 is no fixed rate. A maximum of 0 leaves "Disabled" alone.
TEST(SampleRate, ChoicesAreTheRatesUpToTheLoggersMaximum) {
  struct Case {
    int max;
    QStringList texts;
  } cases[] = {
      {50, {"Disabled", "1 Hz", "5 Hz", "10 Hz", "25 Hz", "50 Hz"}},
      {1000, {"Disabled", "1 Hz", "5 Hz", "10 Hz", "25 Hz", "50 Hz", "100 Hz", "200 Hz", "500 Hz", "1000 Hz"}},
      {30, {"Disabled", "1 Hz", "5 Hz", "10 Hz", "25 Hz"}},
      {0, {"Disabled"}},
  };
  for (const auto& c : cases) {
    // A new model for each case, so no list or selection is carried over from the case before.
    SampleRateSelectorModel sr;
    EXPECT_TRUE(offered(sr).isEmpty()) << "nothing before a maximum is known";
    sr.set_max_rate(c.max);
    EXPECT_EQ(offered(sr), c.texts) << c.max;
    EXPECT_EQ(sr.spinner()->text(), "Disabled");
  }
}

TEST(SampleRate, ShowsTheRateOrDisabledAndReportsEveryChange) {
  // The second argument of setValue is the logger's maximum. With 50 the list ends at "50 Hz", so
  // a rate of 100 has no entry to show.
  SampleRateSelectorModel sr;
  Spy rates(&sr, &SampleRateSelectorModel::on_sample_rate);
  sr.setValue(100, 50);
  // A rate the logger cannot sample shows "Disabled".
  EXPECT_EQ(sr.spinner()->text(), "Disabled");
  // Without a maximum the list from the earlier call stays: "Disabled", 1, 5, 10, 25 and 50 Hz,
  // six entries.
  sr.setValue(25);
  EXPECT_EQ(sr.spinner()->text(), "25 Hz");
  EXPECT_EQ(offered(sr).size(), 6) << "no maximum keeps the list";
  sr.select("Disabled");
  // Asserted rather than expected, because last() must not be called on an empty list.
  ASSERT_FALSE(rates.isEmpty());
  EXPECT_EQ(rates.last()[0].toInt(), 0);
  sr.select("10 Hz");
  EXPECT_EQ(rates.last()[0].toInt(), 10);
  // Taken as a baseline, since earlier calls have reported too; only a further signal would change
  // it.
  const int count = rates.count();
  sr.setValue(10);
  EXPECT_EQ(rates.count(), count) << "the same text is no change";
}

// A registry channel RPM with its metadata, as runtime channels know it.
struct Registry {
  Registry() : system(VELQUIST_SOURCE_DIR), runtime(system) {}
  // The runtime channels are built from the system channels, and members are initialised in
  // declaration order, so system has to stay declared first.
  SystemChannels system;
  RuntimeChannels runtime;
};

// The expected units, maximum and precision are read from the registry rather than written out, so
// the test holds when the registry's values for RPM are edited.
TEST(ChannelNameSelector, ChoosingAKnownNameTakesItsMetadata) {
  Registry reg;
  const auto rpm = reg.runtime.findChannelMeta("RPM", std::nullopt);
  ASSERT_TRUE(rpm);
  ChannelNameSelectorModel selector;
  selector.on_channels_updated(&reg.runtime);
  EXPECT_EQ(selector.spinner()->values(), reg.runtime.qml_channel_names());

  BaseChannel channel;
  channel.name = "Pulse1";
  channel.units = "Hz";
  // Attached before setValue, so the count of 1 after the choice also proves that showing the
  // channel reported nothing.
  Spy chosen(&selector, &ChannelNameSelectorModel::on_channel);
  selector.setValue(&channel);
  EXPECT_EQ(selector.spinner()->text(), "Pulse1");
  EXPECT_TRUE(selector.initialized());

  selector.select("RPM");
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(channel.name, "RPM");
  EXPECT_EQ(channel.units, rpm->units);
  EXPECT_EQ(channel.max, rpm->max);
  EXPECT_EQ(channel.precision, rpm->precision);

  // An unknown name does nothing.
  selector.select("NoSuchChannel");
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(channel.name, "RPM");
}

// The first channel brings the selector past its initial fill. Showing the second then changes the
// text from "Pulse1" to "RPM" just as a user's choice would; if it were taken for one, "rev/min"
// would be replaced by the registry's units.
TEST(ChannelNameSelector, ShowingAChannelNeverRewritesIt) {
  Registry reg;
  ChannelNameSelectorModel selector;
  selector.on_channels_updated(&reg.runtime);
  BaseChannel first;
  first.name = "Pulse1";
  selector.setValue(&first);
  // A later channel named like a registry channel, with the logger's own units: shown as it is.
  BaseChannel second;
  second.name = "RPM";
  second.units = "rev/min";
  Spy chosen(&selector, &ChannelNameSelectorModel::on_channel);
  selector.setValue(&second);
  EXPECT_EQ(second.units, "rev/min");
  EXPECT_EQ(chosen.count(), 0);
}

TEST(ChannelNameSelector, FilterListLimitsTheNamesAndCustomisingReportsTheChannel) {
  Registry reg;
  ChannelNameSelectorModel selector;
  selector.set_filter_list({"RPM", "Speed"});
  selector.on_channels_updated(&reg.runtime);
  QStringList names = selector.spinner()->values();
  // The order in which the selector offers the names is not part of this check.
  names.sort();
  EXPECT_EQ(names, (QStringList{"RPM", "Speed"}));

  BaseChannel channel;
  channel.name = "Custom";
  selector.setValue(&channel);
  Spy chosen(&selector, &ChannelNameSelectorModel::on_channel);
  // The dialog changed the name to a known channel: it takes that channel's metadata and is reported.
  channel.name = "Speed";
  // The channel was renamed behind the selector's back, so this call has to read the name again
  // from the channel it holds.
  selector.customize_saved();
  EXPECT_EQ(selector.spinner()->text(), "Speed");
  EXPECT_GE(chosen.count(), 1);
  EXPECT_EQ(channel.units, reg.runtime.findChannelMeta("Speed").units);
}

// Up to a range of 500 the step is a hundredth of it: -100..100 gives 2, and 0..50 with precision
// 2 gives 0.5. With precision 0 it does not fall below 1, so 0..50 gives 1. An empty range such as
// 7..7 also gives 1, never a step of 0. The wider ranges take the round steps 10, 100 and 1000.
TEST(ChannelEditor, StepRule) {
  struct Case {
    double min, max;
    int precision;
    double step;
  } cases[] = {
      {0, 500, 0, 5},       {0, 5000, 0, 10}, {0, 20000, 0, 100}, {0, 500000, 0, 1000},
      {0, 50, 0, 1},        {0, 50, 2, 0.5},  {7, 7, 0, 1},       {7, 7, 3, 1},
      {-100, 100, 0, 2},    {0, 1, 1, 0.01},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(channel_editor_step(c.min, c.max, c.precision), c.step) << c.min << ".." << c.max << " p" << c.precision;
  }
}

TEST(ChannelEditor, FillsOnTheNextFrameAndEditsTheChannelInPlace) {
  test::ScopedFrameClock clock;
  BaseChannel channel;
  channel.name = "Oil";
  channel.units = "C";
  channel.min = 0;
  channel.max = 500;
  ChannelEditorModel editor;
  // Only schedules the fill: the units are still empty until the clock ticks.
  editor.set_channel(&channel);
  EXPECT_EQ(editor.units(), "");
  clock.tick();
  EXPECT_EQ(editor.name(), "Oil");
  EXPECT_EQ(editor.units(), "C");
  EXPECT_DOUBLE_EQ(editor.max_value(), 500);
  EXPECT_DOUBLE_EQ(editor.step_value(), 5);
  EXPECT_TRUE(editor.name_enabled());

  // Outer spaces are trimmed and inner ones kept. The setters for units, minimum and maximum
  // return the value really stored, so the field can show it.
  editor.set_name("  Oil Temp ");
  EXPECT_EQ(channel.name, "Oil Temp");
  EXPECT_EQ(editor.set_units(" degC "), "degC");
  EXPECT_EQ(channel.units, "degC");

  // A minimum above the maximum is pulled back to it; a maximum below the minimum likewise.
  EXPECT_DOUBLE_EQ(editor.set_min(800), 500);
  EXPECT_EQ(channel.min, Json(500.0));
  // The minimum is 500 after the line above, so 100 is below it and 500 is kept.
  EXPECT_DOUBLE_EQ(editor.set_max(100), 500);
  // Lowered first, so that the new maximum gives the range 0..20000, whose step is 100.
  EXPECT_DOUBLE_EQ(editor.set_min(0), 0);
  editor.set_max(20000);
  EXPECT_EQ(channel.max, Json(20000.0));
  EXPECT_DOUBLE_EQ(editor.step_value(), 5) << "the step follows the maximum 0.1 s later";
  clock.advance(ChannelEditorModel::MAX_STEP_DELAY);
  EXPECT_DOUBLE_EQ(editor.step_value(), 100);
  editor.set_precision(2);
  EXPECT_EQ(channel.precision, 2);

  // No set_channel follows: name_enabled reads the flag from the channel each time it is asked.
  channel.systemChannel = true;
  EXPECT_FALSE(editor.name_enabled());
}

// Letters (also "Ö"), digits, spaces and underscores stay; the other signs typed here are dropped.
// The name-only editor applies neither this filter nor the trimming, so its text reaches the
// channel unchanged.
TEST(ChannelEditor, NameFilterAndNameOnlyEditor) {
  struct Case {
    const char* typed;
    const char* kept;
  } cases[] = {{"Oil-Temp!", "OilTemp"}, {"Oil_Temp 2", "Oil_Temp 2"}, {"Öl.Druck", "ÖlDruck"}, {"#$%", ""}};
  for (const auto& c : cases) EXPECT_EQ(ChannelEditorModel::filter_name(c.typed).toStdString(), c.kept) << c.typed;

  BaseChannel channel;
  ChannelNameEditorModel names;
  names.set_channel(&channel);
  names.set_name(" Oil-Temp! ");
  EXPECT_EQ(channel.name, " Oil-Temp! ");
}

// A tab of the analog inputs, as the analog tab will be built on this base.
class AnalogTab : public BaseMultiChannelConfigView {
 public:
  using BaseMultiChannelConfigView::BaseMultiChannelConfigView;

 protected:
  // The address of the section inside the caller's configuration, not a copy, so the base edits
  // the very channels the tests look at.
  BaseConfig* get_specific_config(LgxConfig& config) override { return &config.analogConfig; }
};

class MultiChannelTest : public ::testing::Test {
 protected:
  // Leaves the tab without a configuration; each test calls on_config_updated itself and can look
  // at the state before it.
  void SetUp() override {
    config = rich_config();
    ConfigViewKeywords k;
    k.channels = &reg.runtime;
    tab = std::make_unique<AnalogTab>(k);
    tab->set_channel_title("Analog ");
  }
  test::ScopedFrameClock clock;
  Registry reg;
  LgxConfig config;
  // Declared last and so destroyed first, while the registry and the configuration it points into
  // still exist.
  std::unique_ptr<AnalogTab> tab;
};

TEST_F(MultiChannelTest, OneCollapsedUnbuiltItemPerChannelTitledFromTheChannel) {
  EXPECT_EQ(tab->channel_count(), 0);
  tab->on_config_updated(config);
  ASSERT_EQ(tab->channel_count(), 8);
  for (int i = 0; i < 8; ++i) {
    LazyloadAccordionItem* item = tab->item(i);
    EXPECT_TRUE(item->collapsed());
    EXPECT_EQ(item->editor(), nullptr);
    EXPECT_EQ(item->title(), BaseMultiChannelConfigView::createTitleForChannel(&config.analogConfig.channels[i]));
  }
  // Eight collapsed items plus a fixed 100; the test with four channels expects the same 100.
  EXPECT_DOUBLE_EQ(tab->accordion_height(), 8 * BaseMultiChannelConfigView::COLLAPSED_ITEM_HEIGHT + 100);

  BaseChannel rpm;
  rpm.name = "RPM";
  rpm.sampleRate = 10;
  EXPECT_EQ(BaseMultiChannelConfigView::createTitleForChannel(&rpm), "RPM (10Hz)");
  rpm.name = "Oil Press";
  rpm.sampleRate = 0;
  EXPECT_EQ(BaseMultiChannelConfigView::createTitleForChannel(&rpm), "Oil Press (Disabled)");
  EXPECT_EQ(BaseMultiChannelConfigView::createTitleForChannel(nullptr), "Unknown Channel");
}

// Item 3 stays closed through both updates, so its editor must be filled from the second one and
// not from what the item first saw.
TEST_F(MultiChannelTest, AnEditorBuiltLaterShowsTheLatestConfigurationAndRates) {
  tab->on_config_updated(config);
  // A second read: another name, and a logger that samples at most 50 Hz.
  config.analogConfig.channels[3].name = "Brake";
  config.analogConfig.channels[3].sampleRate = 25;
  config.capabilities.sample_rates.sensor = 50;
  tab->on_config_updated(config);
  // Attached after the updates, so it counts only what expanding the item reports.
  Spy modified(tab.get(), &BaseConfigView::on_config_modified);
  tab->item(3)->set_collapsed(false);
  BaseChannelView* editor = tab->item(3)->editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->chan_id()->spinner()->text(), "Brake");
  EXPECT_EQ(editor->sr()->spinner()->text(), "25 Hz");
  EXPECT_EQ(editor->sr()->spinner()->values().last(), "50 Hz");
  EXPECT_FALSE(config.stale()) << "filling an editor marks nothing stale";
  EXPECT_EQ(modified.count(), 0);
  // Later expansions reuse the editor.
  tab->item(3)->set_collapsed(true);
  tab->item(3)->set_collapsed(false);
  EXPECT_EQ(tab->item(3)->editor(), editor);
}

TEST_F(MultiChannelTest, RateSetToZeroRetitlesMarksStaleAndReportsTheChange) {
  tab->on_config_updated(config);
  tab->item(0)->set_collapsed(false);
  BaseChannelView* editor = tab->item(0)->editor();
  // Attached after the editor was built and filled, so the count of 1 belongs to the choice alone.
  Spy modified(tab.get(), &BaseConfigView::on_config_modified);
  editor->sr()->select("Disabled");
  EXPECT_EQ(config.analogConfig.channels[0].sampleRate, 0);
  EXPECT_TRUE(config.analogConfig.channels[0].stale);
  EXPECT_FALSE(config.analogConfig.channels[1].stale);
  EXPECT_EQ(modified.count(), 1);
  EXPECT_EQ(tab->item(0)->title(), QString::fromStdString(config.analogConfig.channels[0].name) + " (Disabled)");

  // Refilled from the logger: the editor follows, and marks nothing.
  config.set_stale(false);
  config.analogConfig.channels[0].sampleRate = 100;
  tab->on_config_updated(config);
  EXPECT_EQ(editor->sr()->spinner()->text(), "100 Hz");
  EXPECT_FALSE(config.stale());
  EXPECT_EQ(modified.count(), 1);
}

TEST_F(MultiChannelTest, ADifferentChannelCountReplacesEveryItem) {
  tab->on_config_updated(config);
  tab->item(0)->set_collapsed(false);
  LazyloadAccordionItem* before = tab->item(0);
  config.analogConfig.channelCount = 4;
  // The channel list is built for the new count before the tab is told, because the tab goes by
  // the list it finds.
  config.analogConfig.build_channels();
  tab->on_config_updated(config);
  ASSERT_EQ(tab->channel_count(), 4);
  // Item 0 had an editor before; its absence shows the item was made anew instead of being kept
  // and refilled.
  EXPECT_EQ(tab->item(0)->editor(), nullptr);
  EXPECT_DOUBLE_EQ(tab->accordion_height(), 4 * BaseMultiChannelConfigView::COLLAPSED_ITEM_HEIGHT + 100);
  (void)before;
}

}  // namespace channel_editors_test
