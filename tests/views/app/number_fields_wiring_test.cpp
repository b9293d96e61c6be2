// Number fields as the application wires them, typed into as a user types: a thousand written as the
// desktop writes it is no guessed number, and a whole-number field reads one rule, saying beside itself what
// it refuses, while the dialog it is in waits (OK, SAVE) as long as it holds only the start of what was
// typed. The configuration screen with the fake logger, and the analysis screen's gauge editor.
#include "support/comma_locale.h"
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "config/autocontrol_config.h"
#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"
#include "widgets/analysis/analysis_widget.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace number_fields_wiring_test {

// The first shown text input under root (the text of a field, a spin box or a step field).
QQuickItem* text_input_in(QQuickItem* root) {
  if (!root || !root->isVisible()) return nullptr;
  if (root->inherits("QQuickTextInput")) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = text_input_in(child)) return found;
  }
  return nullptr;
}

// The cell's gear as the window shows it: drawn (its panel and glyph not faded out) and within the cell.
bool gear_shown(AnalysisWidget* cell) {
  auto* panel = cell->findChild<QQuickItem*>("gear_panel");
  if (!panel || !panel->isVisible() || panel->opacity() < 0.5) return false;
  const QColor colour = panel->property("color").value<QColor>();
  return colour.alphaF() > 0.5 && scene_rect(cell).adjusted(-1, -1, 1, 1).contains(scene_rect(panel));
}

// Every value of `key` in the JSON, at any depth.
void values_of(const Json& json, const std::string& key, std::vector<Json>& out) {
  if (json.is_object()) {
    for (auto it = json.begin(); it != json.end(); ++it) {
      if (it.key() == key) out.push_back(it.value());
      values_of(it.value(), key, out);
    }
  } else if (json.is_array()) {
    for (const Json& item : json) values_of(item, key, out);
  }
}

// Every value of `key` in the commands of that name the logger received; with `channel`, in what they set of
// that channel only.
std::vector<Json> written(FakeLogger& logger, const std::string& command, const std::string& key,
                          const std::string& channel = {}) {
  std::vector<Json> out;
  for (const Json& received : logger.received_commands()) {
    if (!received.contains(command)) continue;
    const Json& set = received[command];
    if (channel.empty()) {
      values_of(set, key, out);
    } else if (set.is_object() && set.contains(channel)) {
      values_of(set[channel], key, out);
    }
  }
  return out;
}

// The configuration screen as config_wiring.h reaches it, with the field's bubble and WRITE.
class NumberFieldsWiring : public config_wiring::ConfigWiring {
 protected:
  // The text input clicked, with the keyboard and its text selected for typing over; false (with the failure
  // saying why) where it never takes the keyboard.
  bool typing_over(QQuickItem* input) {
    if (!input) {
      ADD_FAILURE() << "no field";
      return false;
    }
    if (!app->click_item(input) ||
        !app->frames_until([&] { return input->hasActiveFocus(); }, "the field with the keyboard")) {
      return false;
    }
    QMetaObject::invokeMethod(input, "selectAll");
    return true;
  }

  // What the bubble under the field refused says; "" when none is shown.
  std::string refusal_shown() { return text_of("field_refusal_text"); }

  std::string text_of(const QString& name) {
    QQuickItem* item = app->shown(name);
    return item ? item->property("text").toString().toStdString() : std::string();
  }

  // WRITE, and its end.
  bool write() {
    FakeLogger& fake = app->logger()->logger();
    return click_bar("config_write_button") &&
           app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written");
  }
};

}  // namespace number_fields_wiring_test

using number_fields_wiring_test::NumberFieldsWiring;
using number_fields_wiring_test::text_input_in;
using number_fields_wiring_test::written;

// A German desktop writes a thousand "1.000", and the program takes "." as a decimal mark too: typed into a
// field that stores every change (the start threshold of automatic logging, an analog channel's factor, a
// cell of its map), it is no guessed 1 (logging from 1 rpm). The field says how to write either once left,
// the configuration keeps what the logger has, and that is what WRITE sends. A decimal written the German
// way ("5,125") is read and kept as typed.
TEST_F(NumberFieldsWiring, AThousandAsAGermanDesktopWritesItIsRefusedAndTheLoggersValueStays) {
  ScopedCommaLocale german;
  if (!german.active()) GTEST_SKIP() << german.why_not();
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  const LgxConfig& config = app->app().vq_config();
  struct Case {
    const char* tab;
    const char* channel;  // the channel's row clicked first, if any
    const char* within;   // the item the field lies in, if any
    const char* field;
    std::function<double()> stored;
    double filled;
    const char* command;  // what WRITE sends it with, and under which key
    const char* key;
  };
  const Case cases[] = {
      {"Automatic Control", nullptr, "start_trigger", "threshold",
       [&] { return config.camera_control_config.start_threshold; }, 15.0, "setCamCtrlCfg", "thresh"},
      {"Analog Sensors", "Battery (10Hz)", nullptr, "factor",
       [&] { return config.analogConfig.channels[1].linearScaling.get<double>(); }, 1.25, "setAnalogCfg", "scaling"},
      {"Analog Sensors", "Oil Press (50Hz)", nullptr, "scaled_4",
       [&] { return config.analogConfig.channels[0].scalingMap.getScaled(4); }, 150.0, "setAnalogCfg", "scal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(open_tab(c.tab));
    if (c.channel) ASSERT_TRUE(app->click_text(c.channel));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(app->frames_until(
        [&] {
          QQuickItem* within = c.within ? in_tab(c.tab, c.within) : app->shown("config_tab_body_" + QString(c.tab));
          return (field = within ? find_shown(within, c.field) : nullptr) != nullptr;
        },
        c.field));
    ASSERT_TRUE(typing_over(field));
    type_text(app->window(), "1.000");
    EXPECT_EQ(field->property("text").toString().toStdString(), "1.000");
    key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(refusal_shown(), "unclear: write 1000 or 1,0");
    EXPECT_EQ(field->property("text").toString().toStdString(), "1.000") << "the user's to mend";
    EXPECT_DOUBLE_EQ(c.stored(), c.filled) << "as the logger has it";
  }
  EXPECT_DOUBLE_EQ(config.sd_logging_control_config.start_threshold, 15.0) << "the rules share one trigger";
  // The German way of writing a decimal stays as typed once left: the program's "5.125" would read as a
  // thousand here.
  ASSERT_TRUE(open_tab("Automatic Control"));
  QQuickItem* stop = find_shown(in_tab("Automatic Control", "stop_trigger"), "threshold");
  ASSERT_TRUE(typing_over(stop));
  type_text(app->window(), "5,125");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(stop->property("text").toString().toStdString(), "5,125");
  EXPECT_DOUBLE_EQ(config.camera_control_config.stop_threshold, 5.125);

  ASSERT_TRUE(write());
  FakeLogger& fake = app->logger()->logger();
  for (const char* command : {"setCamCtrlCfg", "setSdLogCtrlCfg"}) {
    std::vector<Json> starts = written(fake, command, "start");
    ASSERT_FALSE(starts.empty()) << command;
    EXPECT_EQ(starts.back().at("thresh"), Json(15.0)) << command;
    std::vector<Json> stops = written(fake, command, "stop");
    ASSERT_FALSE(stops.empty()) << command;
    EXPECT_EQ(stops.back().at("thresh"), Json(5.125)) << command;
  }
  EXPECT_EQ(written(fake, "setAnalogCfg", "scaling", "1"), std::vector<Json>{Json(1.25)}) << "Battery";
  const std::vector<Json> maps = written(fake, "setAnalogCfg", "scal", "0");
  ASSERT_EQ(maps.size(), 1u) << "Oil Press";
  EXPECT_EQ(maps.front().at(4), Json(150.0));
  app.reset();  // its threads end before the locale is put back
}

// A delay is a whole number of seconds held by an int: typed past the nine digits one always holds, the key
// is refused beside the field, and the rules hold what the field shows (before, the field showed
// "3000000000" while the rules kept 300000000 without a word).
TEST_F(NumberFieldsWiring, ADelayTypedPastTheDigitsItHoldsIsRefusedAndTheRulesHoldWhatIsShown) {
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Automatic Control"));
  QQuickItem* field = find_shown(in_tab("Automatic Control", "start_trigger"), "delay");
  ASSERT_TRUE(typing_over(field));
  type_text(app->window(), "3000000000");
  EXPECT_EQ(field->property("text").toString().toStdString(), "300000000");
  EXPECT_EQ(refusal_shown(), "at most 9 digits");
  const LgxConfig& config = app->app().vq_config();
  EXPECT_EQ(config.camera_control_config.start_time, 300000000);
  EXPECT_EQ(config.sd_logging_control_config.start_time, 300000000);
}

// Customize Channel's Precision is a whole number: "2,5" is refused, saying so, never rounded to 3. The field
// then holds only "2" of what was typed, so SAVE waits, saying why, and Enter saves nothing; once the field
// is mended SAVE keeps what it shows, and the logger is written that.
TEST_F(NumberFieldsWiring, ChannelPrecisionTakesWholeNumbersOnlyAndSaveWaitsWhileTheFieldHoldsBackKeys) {
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(app->click_text("Oil Press (50Hz)"));
  QQuickItem* cog = nullptr;
  ASSERT_TRUE(app->frames_until([&] { return (cog = in_tab("Analog Sensors", "customize")) != nullptr; }, "the cog"));
  ASSERT_TRUE(app->click_item(cog));
  QObject* dialog = app->wait_dialog("Customize Channel");
  ASSERT_TRUE(dialog);
  QQuickItem* save = app->shown("dialogButton_SAVE");
  QQuickItem* field = text_input_in(app->shown("channelPrecision"));
  ASSERT_TRUE(save && typing_over(field));
  type_text(app->window(), "2,5");
  EXPECT_EQ(field->property("text").toString().toStdString(), "2");
  EXPECT_EQ(refusal_shown(), "whole numbers only");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(text_of("held_note"), "\"2,5\" typed: whole numbers only");
  key_press(app->window(), Qt::Key_Return);
  ASSERT_TRUE(app->click_item(save));
  EXPECT_TRUE(dialog->property("opened").toBool()) << "SAVE waiting saves nothing";
  EXPECT_NE(app->app().vq_config().analogConfig.channels[0].precision, 3);

  ASSERT_TRUE(typing_over(field));
  type_text(app->window(), "4");
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(text_of("held_note"), "");
  ASSERT_TRUE(app->click_item(save));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(write());
  const std::vector<Json> precisions = written(app->logger()->logger(), "setAnalogCfg", "prec");
  EXPECT_NE(std::find(precisions.begin(), precisions.end(), Json(4)), precisions.end());
  EXPECT_EQ(std::find(precisions.begin(), precisions.end(), Json(3)), precisions.end());
}

// CAN ID Match: "1,5" typed leaves "1" in the field, which is no CAN id anyone typed; OK waits, saying why,
// whichever way it is pressed, until the field is mended.
TEST_F(NumberFieldsWiring, ACanIdThatHoldsBackKeysMakesOkWaitSayingWhy) {
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("CAN Mapping"));
  ASSERT_TRUE(app->click_item(in_tab("CAN Mapping", "edit_0")));
  QObject* dialog = app->wait_dialog("Edit CAN Channel Mapping");
  QQuickItem* ok = app->shown("dialogButton_OK");
  ASSERT_TRUE(dialog && ok);
  ASSERT_TRUE(app->click_text("CAN ID Match"));
  QQuickItem* field = app->wait_shown("can_id");
  ASSERT_TRUE(typing_over(field));
  type_text(app->window(), "1,5");
  EXPECT_EQ(field->property("text").toString().toStdString(), "1");
  EXPECT_EQ(refusal_shown(), "whole numbers only");
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_EQ(text_of("can_mapping_note"), "\"1,5\" typed: whole numbers only");
  key_press(app->window(), Qt::Key_Return);
  ASSERT_TRUE(app->click_item(ok));
  EXPECT_TRUE(dialog->property("opened").toBool()) << "OK waiting keeps nothing";

  ASSERT_TRUE(typing_over(field));
  key_press(app->window(), Qt::Key_Backspace);
  EXPECT_EQ(text_of("can_mapping_note"), "CAN ID takes a whole number");
  type_text(app->window(), "15");
  EXPECT_TRUE(ok->isEnabled());
  ASSERT_TRUE(app->click_item(ok));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(write());
  const std::vector<Json> ids = written(app->logger()->logger(), "setCanChanCfg", "id");
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), Json(15));
}

// The gauge editor's Precision override takes typing, by the rule of every whole-number field: "1,5" is
// refused beside it and SAVE waits, until CANCEL; "4" typed is the channel's override precision once both
// dialogs are saved.
TEST(NumberFieldsWiringGauges, TheGaugeOverridesPrecisionTakesTypingAsEveryWholeNumberField) {
  AppFixtureOptions options;
  options.logger.reset();
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  app.import_session(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Session A", Json::array({1, 2}));
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  AnalysisWidget* cell = nullptr;
  ASSERT_TRUE(app.frames_until(
      [&] {
        auto cells = shown_of<AnalysisWidget>(app.window());
        cell = cells.empty() ? nullptr : cells.front();
        auto* chart = cell ? dynamic_cast<LineChartGauge*>(cell->current_gauge()) : nullptr;
        return chart && chart->marker_values()->rowCount() >= 2;
      },
      "the speed chart with both laps"));
  ASSERT_TRUE(app.wait_no_popups());
  QQuickItem* gear = cell->findChild<QQuickItem*>("gear_button");
  ASSERT_TRUE(gear);
  app.frames(1.5);
  app.click_item(cell);
  ASSERT_TRUE(app.frames_until([&] { return number_fields_wiring_test::gear_shown(cell); }, "the gear at a touch"));
  ASSERT_TRUE(app.click_item(gear));
  ASSERT_TRUE(app.click_text("EDIT"));
  ASSERT_TRUE(app.wait_dialog("Customize Gauge"));
  ASSERT_TRUE(app.click("editor_tab_Channel"));
  QObject* dialog = nullptr;
  QQuickItem* save = nullptr;
  QQuickItem* field = nullptr;
  const auto open_channel_dialog = [&] {
    if (!app.click("row_cog_Speed") || !(dialog = app.wait_dialog("Customize Channel"))) return false;
    save = app.shown("dialogButton_SAVE");
    field = text_input_in(app.shown("precision_field"));
    if (!save || !field || !app.click_item(field) ||
        !app.frames_until([&] { return field->hasActiveFocus(); }, "the precision with the keyboard")) {
      return false;
    }
    QMetaObject::invokeMethod(field, "selectAll");
    return true;
  };
  const auto held_note = [&] {
    QQuickItem* note = app.shown("held_note");
    return note ? note->property("text").toString().toStdString() : std::string();
  };
  ASSERT_TRUE(open_channel_dialog());
  // Speed's precision is 1: "1,5" leaves the "1" it showed, held back.
  type_text(app.window(), "1,5");
  EXPECT_EQ(field->property("text").toString().toStdString(), "1");
  QQuickItem* bubble = app.shown("field_refusal_text");
  EXPECT_EQ(bubble ? bubble->property("text").toString().toStdString() : "", "whole numbers only");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(held_note(), "\"1,5\" typed: whole numbers only");

  // The dialog is kept to be opened again: CANCEL ends what its field held back, and it opens ready to SAVE.
  ASSERT_TRUE(app.click("dialogButton_CANCEL"));
  ASSERT_TRUE(app.frames_until([&] { return app.popups() == std::vector<std::string>{"Customize Gauge"}; },
                               "the channel dialog closed"));
  ASSERT_TRUE(open_channel_dialog());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(held_note(), "");

  type_text(app.window(), "4");
  key_press(app.window(), Qt::Key_Return);
  EXPECT_TRUE(save->isEnabled());
  ASSERT_TRUE(app.click_item(save));
  ASSERT_TRUE(app.frames_until([&] { return app.popups() == std::vector<std::string>{"Customize Gauge"}; },
                               "the channel dialog closed"));
  ASSERT_TRUE(app.click("dialogButton_SAVE"));
  ASSERT_TRUE(app.wait_no_popups());
  const Json& chart = json::get_or_null(*cell->gauge_config(), "Channel");
  EXPECT_EQ(json::get_or_null(json::get_or_null(json::get_or_null(chart, "overrides"), "Speed"), "precision"), Json(4));
}
