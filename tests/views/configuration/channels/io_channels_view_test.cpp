// The pulse input, digital I/O and output tabs: the option spinners' tables, filling without writing,
// and every user choice written into its channel.
#include "views/configuration/channels/io_channels_view.h"

#include "views/configuration/config_test_support.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace io_channels_view_test {

// Expands the item of a channel and returns its editor, filled from the configuration.
template <typename Editor>
Editor* open_editor(BaseMultiChannelConfigView& view, int index) {
  // The view must already be filled, and the item is expanded before its editor is asked for. The
  // cast gives null if the editor is of another type, so a caller that names the wrong one gets no
  // object.
  view.item(index)->set_collapsed(false);
  return qobject_cast<Editor*>(view.item(index)->editor());
}

TEST(PulseChannels, PulsesPerRevolutionTableAndChoices) {
  LgxConfig config = rich_config();
  PulseChannelsView view;
  view.on_config_updated(config);
  ASSERT_EQ(view.channel_count(), 3);
  EXPECT_EQ(view.item(0)->title(), "RPM (25Hz)");
  // A reference into the configuration handed to the view, so the test sees the editor's writes
  // and can plant stored values directly.
  TimerChannel& ch = config.timerConfig.channels[0];
  // Stored values are matched closely but not exactly: 0.33333 is near enough to a third to show
  // as 1/3, while 0.333 is not and falls back to the default "1". Zero falls back the same way.
  struct Case {
    Json stored;
    QString shown;
  } cases[] = {
      {0.5, "1/2"}, {0.33333, "1/3"}, {0.333, "1"}, {0.25, "1/4"}, {1.5, "1 1/2"}, {2, "2"}, {100, "100"}, {0, "1"},
  };
  auto* editor = open_editor<PulseChannel>(view, 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->id(), "timer0");
  const QStringList labels = editor->ppr()->values();
  EXPECT_EQ(labels.mid(0, 6), (QStringList{"1/4", "1/3", "1/2", "1", "1 1/2", "2"}));
  // Four fractional labels and the whole numbers 1 to 100 add up to 104.
  EXPECT_EQ(labels.size(), 104);
  for (const auto& c : cases) {
    ch.pulsePerRev = c.stored;
    view.on_config_updated(config);
    EXPECT_EQ(editor->ppr()->text(), c.shown) << c.stored.dump();
    EXPECT_EQ(ch.pulsePerRev, c.stored) << "showing changes nothing";
    EXPECT_FALSE(ch.stale);
  }
  // Connected after the refills above, so the final count of 4 is one signal for each of the four
  // selections below.
  Spy modified(&view, &BaseConfigView::on_config_modified);
  editor->select_ppr("1 1/2");
  EXPECT_EQ(ch.pulsePerRev.get<double>(), 1.5);
  editor->select_ppr("4");
  // The value must be stored as an integer. A double would be written to JSON as 4.0.
  EXPECT_EQ(ch.toJson()["ppr"].dump(), "4") << "written whole";
  editor->select_mode("Period (us)");
  editor->select_speed("Fast");
  EXPECT_EQ(ch.mode, 3);
  EXPECT_EQ(ch.speed, 2);
  EXPECT_TRUE(ch.stale);
  EXPECT_FALSE(config.timerConfig.channels[1].stale);
  EXPECT_EQ(modified.count(), 4);
}

TEST(PulseChannels, StoredValuesOutsideTheSpinnersShowTheirDefaults) {
  LgxConfig config = rich_config();
  // Neither 7 nor 9 has a label in its spinner. The spinner shows a default, but the stored number
  // must survive, or just opening the item would alter the logger's configuration.
  config.timerConfig.channels[1].mode = 7;
  config.timerConfig.channels[1].speed = 9;
  PulseChannelsView view;
  view.on_config_updated(config);
  auto* editor = open_editor<PulseChannel>(view, 1);
  EXPECT_EQ(editor->mode()->text(), "RPM");
  EXPECT_EQ(editor->speed()->text(), "Medium");
  EXPECT_EQ(config.timerConfig.channels[1].mode, 7);
  EXPECT_FALSE(config.stale());
}

TEST(GpioChannels, ModeChoice) {
  LgxConfig config = rich_config();
  GPIOChannelsView view;
  view.on_config_updated(config);
  auto* editor = open_editor<GPIOChannel>(view, 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->id(), "gpio0");
  EXPECT_EQ(editor->mode()->values(), (QStringList{"Input", "Output"}));
  const int before = config.gpioConfig.channels[0].mode;
  // Picks whichever mode is not stored, so the selection is a real change whatever the fixture
  // holds. A stored 0 selects Output and expects 1; anything else selects Input and expects 0.
  editor->select_mode(before == 0 ? "Output" : "Input");
  EXPECT_EQ(config.gpioConfig.channels[0].mode, before == 0 ? 1 : 0);
  EXPECT_TRUE(config.gpioConfig.channels[0].stale);
}

TEST(OutputChannels, RefillWritesNothingAndFieldsTakeWholeNumbersOnly) {
  LgxConfig config = rich_config();
  AnalogPulseOutputChannelsView view;
  view.on_config_updated(config);
  EXPECT_EQ(view.item(1)->title(), "Gauge Out (Disabled)");
  auto* editor = open_editor<AnalogPulseOutputChannel>(view, 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->id(), "pwm0");
  EXPECT_EQ(editor->output_mode()->text(), "Frequency");
  EXPECT_EQ(editor->logging_mode()->text(), "Duty Cycle");
  EXPECT_EQ(editor->duty_cycle_text(), "50");

  // A second read with another output mode refills without marking anything.
  LgxConfig again = rich_config();
  // Assigning the field directly does not mark it stale, so the stale check after the refill can
  // fail only through a write by the view.
  config.pwmConfig.channels[0].outputMode = 0;
  view.on_config_updated(config);
  EXPECT_EQ(editor->output_mode()->text(), "Analog");
  EXPECT_FALSE(config.stale());

  PwmChannel& ch = config.pwmConfig.channels[0];
  // Text that is not a whole number is ignored, not rounded: "1.5" does not become 1. The last
  // good value, 50, stays and the channel is not marked.
  for (const char* bad : {"", "-", "1.5", "x"}) {
    editor->set_duty_cycle_text(bad);
    EXPECT_EQ(ch.startupDutyCycle, 50) << bad;
  }
  EXPECT_FALSE(ch.stale);
  editor->set_duty_cycle_text("150");
  EXPECT_EQ(ch.startupDutyCycle, 150) << "the label's range is advice only";
  // A minus sign is accepted once digits follow it, although "-" alone was refused above.
  editor->set_period_text("-20");
  EXPECT_EQ(ch.startupPeriod, -20);
  // Choices are stored as numbers: Volts is 2 and Frequency is 1, where the 0 planted earlier was
  // shown as Analog.
  editor->select_logging_mode("Volts");
  editor->select_output_mode("Frequency");
  EXPECT_EQ(ch.loggingMode, 2);
  EXPECT_EQ(ch.outputMode, 1);
  EXPECT_TRUE(ch.stale);
}

}  // namespace io_channels_view_test
