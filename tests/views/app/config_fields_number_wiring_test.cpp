// Number fields as the application wires them, typed into as a user types on a desktop of its own: a
// thousand written as the desktop writes it is no guessed number; a field that shows a text that is not its
// number says why beside itself for as long as it does, and what its number feeds (WRITE, SAVE, OK) waits,
// naming it; a whole-number field reads one rule, saying beside itself what it refuses, while the dialog it
// is in waits as long as it holds only the start of what was typed. The configuration screen with the fake
// logger, and the analysis screen's gauge editor.
#include "support/desktop_locale.h"
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "config/autocontrol_config.h"
#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"
#include "views/configuration/base_config_view.h"
#include "widgets/analysis/analysis_widget.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace config_fields_number_wiring_test {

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
  // Customize Channel of the first analog input, opened by its cog as a user opens it; null (with the
  // failure saying why) where it does not open.
  QObject* customize_first_analog() {
    if (!open_tab("Analog Sensors") || !app->click_text("Oil Press (50Hz)")) return nullptr;
    QQuickItem* cog = nullptr;
    if (!app->frames_until([&] { return (cog = in_tab("Analog Sensors", "customize")) != nullptr; }, "the cog") ||
        !app->click_item(cog)) {
      return nullptr;
    }
    return app->wait_dialog("Customize Channel");
  }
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

  // What the refusal bubble pointing at the field (beside it, its arrow over the field's middle) says; ""
  // when none does.
  std::string bubble_at(QQuickItem* field) {
    const QRectF f = scene_rect(field);
    for (QQuickItem* bubble : shown_items(app->window()->contentItem(), "field_refusal")) {
      const QRectF r = scene_rect(bubble);
      const bool beside = std::abs(r.top() - f.bottom()) < 1 || std::abs(r.bottom() - f.top()) < 1;
      if (beside && r.left() <= f.center().x() && f.center().x() <= r.right()) {
        QQuickItem* text = find_shown(bubble, "field_refusal_text");
        return text ? text->property("text").toString().toStdString() : std::string();
      }
    }
    return {};
  }

  // What the field holds back, as what waits on it names it.
  static std::string held_by(QQuickItem* field) {
    auto* filter = field->property("insertion_filter").value<QObject*>();
    return filter ? filter->property("held").toString().toStdString() : std::string();
  }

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

}  // namespace config_fields_number_wiring_test

using config_fields_number_wiring_test::NumberFieldsWiring;
using config_fields_number_wiring_test::text_input_in;
using config_fields_number_wiring_test::written;

// A German desktop writes a thousand "1.000", and the program takes "." as a decimal mark too. Typed into a
// field of a tab (the start threshold of automatic logging, an analog channel's factor, a cell of its map
// where 160,5 was taken before), or a threshold emptied, the field shows a text that is not the number it
// stands for: it says why beside itself for as long as it holds it, also after the tab is shown again; the
// configuration keeps the number last taken; Write and Save wait, naming the field, from the bar and from
// the Setup tab. Before, the refusal went after 4 s or with the tab, the map cell went back to the logger's
// 150, and WRITE sent 15, 1.25 and 150 while the fields showed "1.000". Mended, WRITE sends what they show.
TEST_F(NumberFieldsWiring, ATextThatIsNoNumberStaysSaidBesideItsFieldWhileWriteAndSaveWaitNamingIt) {
  ScopedDesktop german("de_DE");
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  const LgxConfig& config = app->app().vq_config();
  struct Case {
    const char* tab;
    const char* channel;  // the channel's row, clicked to open it
    int channel_index;
    const char* within;   // the item the field lies in, if any
    const char* field;
    const char* taken;    // typed and left first, if anything
    const char* typed;    // then typed over the field's text ("": emptied)
    std::function<double()> stored;
    double kept;
    const char* held;     // what the field holds back, as Write's note names it
    const char* mended;   // typed at last
  };
  const Case cases[] = {
      {"Automatic Control", nullptr, -1, "start_trigger", "threshold", nullptr, "1.000",
       [&] { return config.camera_control_config.start_threshold; }, 15.0,
       "Start threshold: unclear: write 1000 or 1,0", "1000"},
      {"Automatic Control", nullptr, -1, "stop_trigger", "threshold", nullptr, "",
       [&] { return config.camera_control_config.stop_threshold; }, 10.0, "Stop threshold: enter a number", "12,5"},
      {"Analog Sensors", "Battery (10Hz)", 1, nullptr, "factor", nullptr, "1.000",
       [&] { return config.analogConfig.channels[1].linearScaling.get<double>(); }, 1.25,
       "Battery factor: unclear: write 1000 or 1,0", "4"},
      {"Analog Sensors", "Oil Press (50Hz)", 0, nullptr, "scaled_4", "160,5", "1.000",
       [&] { return config.analogConfig.channels[0].scalingMap.getScaled(4); }, 160.5,
       "Oil Press scaled 5: unclear: write 1000 or 1,0", "1000"},
  };
  // The case's tab shown, its channel's editor open, and the field in it.
  const auto field_of = [&](const Case& c) -> QQuickItem* {
    if (!open_tab(c.tab)) return nullptr;
    if (c.channel) {
      auto* channels = dynamic_cast<BaseMultiChannelConfigView*>(model->tab(c.tab)->view());
      if (!channels || !channels->item(c.channel_index)) return nullptr;
      if (channels->item(c.channel_index)->collapsed() && !app->click_text(c.channel)) return nullptr;
    }
    QQuickItem* field = nullptr;
    app->frames_until(
        [&] {
          QQuickItem* within = c.within ? in_tab(c.tab, c.within) : app->shown("config_tab_body_" + QString(c.tab));
          return (field = within ? find_shown(within, c.field) : nullptr) != nullptr;
        },
        c.field);
    return field;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    QQuickItem* field = field_of(c);
    ASSERT_TRUE(field);
    if (c.taken) {
      ASSERT_TRUE(typing_over(field));
      type_text(app->window(), c.taken);
      key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
      ASSERT_DOUBLE_EQ(c.stored(), c.kept) << "taken";
      app->frames(1.0);
    }
    ASSERT_TRUE(typing_over(field));
    if (*c.typed) {
      type_text(app->window(), c.typed);
    } else {
      key_press(app->window(), Qt::Key_Backspace);
    }
    key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
    const std::string why = std::string(c.held).substr(std::string(c.held).find(": ") + 2);
    EXPECT_EQ(bubble_at(field), why);
    EXPECT_EQ(field->property("text").toString().toStdString(), c.typed) << "the user's to mend";
    EXPECT_DOUBLE_EQ(c.stored(), c.kept) << "the number last taken";
    EXPECT_EQ(held_by(field), c.held);
    app->frames(5.0);
    EXPECT_EQ(bubble_at(field), why) << "said for as long as the field holds it";
    ASSERT_TRUE(open_tab("Setup"));
    field = field_of(c);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString().toStdString(), c.typed);
    EXPECT_TRUE(app->frames_until([&] { return bubble_at(field) == why; }, "said again with its tab"));
    // The bar's buttons, slid out on Setup, wait too.
    EXPECT_FALSE(screen->findChild<QQuickItem*>("config_write_button")->isEnabled());
    EXPECT_FALSE(screen->findChild<QQuickItem*>("config_save_button")->isEnabled());
  }
  EXPECT_DOUBLE_EQ(config.sd_logging_control_config.start_threshold, 15.0) << "the rules share one trigger";
  // The first tab of the strip holding a field back is named, with the field.
  const std::string note = text_of("config_fields_note");
  EXPECT_TRUE(note == "Analog Sensors, Battery factor: unclear: write 1000 or 1,0" ||
              note == "Analog Sensors, Oil Press scaled 5: unclear: write 1000 or 1,0")
      << note;
  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(open_tab("Setup"));
  ASSERT_TRUE(app->click("setup_write"));
  ASSERT_TRUE(app->wait_dialog("Write waits"));
  EXPECT_EQ(config_wiring::dialog_text(*app).toStdString(), note);
  ASSERT_TRUE(app->click("dialogButton_OK"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->click("setup_save"));
  ASSERT_TRUE(app->wait_dialog("Save waits"));
  ASSERT_TRUE(app->click("dialogButton_OK"));
  ASSERT_TRUE(app->wait_no_popups());
  config_wiring::expect_nothing_written(*app, {"flashCfg", "setCamCtrlCfg", "setAnalogCfg"});

  for (const Case& c : cases) {
    QQuickItem* field = field_of(c);
    ASSERT_TRUE(field && typing_over(field));
    type_text(app->window(), c.mended);
    key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(bubble_at(field), "") << c.mended;
  }
  EXPECT_EQ(text_of("config_fields_note"), "");
  ASSERT_TRUE(write());
  for (const char* command : {"setCamCtrlCfg", "setSdLogCtrlCfg"}) {
    std::vector<Json> starts = written(fake, command, "start");
    ASSERT_FALSE(starts.empty()) << command;
    EXPECT_EQ(starts.back().at("thresh"), Json(1000.0)) << command;
    std::vector<Json> stops = written(fake, command, "stop");
    ASSERT_FALSE(stops.empty()) << command;
    EXPECT_EQ(stops.back().at("thresh"), Json(12.5)) << command;
  }
  EXPECT_EQ(written(fake, "setAnalogCfg", "scaling", "1"), std::vector<Json>{Json(4.0)}) << "Battery";
  const std::vector<Json> maps = written(fake, "setAnalogCfg", "scal", "0");
  ASSERT_EQ(maps.size(), 1u) << "Oil Press";
  EXPECT_EQ(maps.front().at(4), Json(1000.0));
  app.reset();
}

// A whole-number field takes a thousand as the desktop writes it: on a German desktop "2.000" typed into a
// CAN ID is 2000, and "1.000" into a delay 1000 seconds; each field shows the number it stands for once left,
// and WRITE sends it. Before, they showed "2" and "1" with "whole numbers only", and WRITE sent "time":1.
TEST_F(NumberFieldsWiring, AThousandGroupedAsTheDesktopGroupsItIsTakenByAWholeNumberField) {
  ScopedDesktop german("de_DE");
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Automatic Control"));
  QQuickItem* delay = find_shown(in_tab("Automatic Control", "start_trigger"), "delay");
  ASSERT_TRUE(typing_over(delay));
  type_text(app->window(), "1.000");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(delay->property("text").toString().toStdString(), "1000");
  EXPECT_EQ(bubble_at(delay), "");
  EXPECT_EQ(app->app().vq_config().camera_control_config.start_time, 1000);

  ASSERT_TRUE(open_tab("CAN Mapping"));
  ASSERT_TRUE(app->click_item(in_tab("CAN Mapping", "edit_0")));
  ASSERT_TRUE(app->wait_dialog("Edit CAN Channel Mapping"));
  ASSERT_TRUE(app->click_text("CAN ID Match"));
  QQuickItem* id = app->wait_shown("can_id");
  ASSERT_TRUE(typing_over(id));
  type_text(app->window(), "2.000");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(id->property("text").toString().toStdString(), "2000");
  ASSERT_TRUE(app->click("dialogButton_OK"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(write());
  FakeLogger& fake = app->logger()->logger();
  const std::vector<Json> ids = written(fake, "setCanChanCfg", "id");
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), Json(2000));
  const std::vector<Json> starts = written(fake, "setCamCtrlCfg", "start");
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.back().at("time"), Json(1000));
  app.reset();
}

// A desktop that names no mark (C, POSIX) says nothing of how its user writes a thousand: "1,000" in a
// threshold and "1.000" in the delay beside it are no guessed 1 (before, both were read as 1 without a word)
// but refused with both readings, each said beside its own field without covering the other's, and WRITE
// waits.
TEST_F(NumberFieldsWiring, ALoneMarkBeforeThreeDigitsIsUnclearWhereTheDesktopNamesNoMark) {
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Automatic Control"));
  QQuickItem* line = in_tab("Automatic Control", "start_trigger");
  QQuickItem* threshold = find_shown(line, "threshold");
  QQuickItem* delay = find_shown(line, "delay");
  ASSERT_TRUE(typing_over(threshold));
  type_text(app->window(), "1,000");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  ASSERT_TRUE(typing_over(delay));
  type_text(app->window(), "1.000");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(bubble_at(threshold), "unclear: write 1000 or 1.0");
  EXPECT_EQ(bubble_at(delay), "unclear: write 1000 or 1");
  const auto bubbles = shown_items(app->window()->contentItem(), "field_refusal");
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_FALSE(scene_rect(bubbles[0]).intersects(scene_rect(bubbles[1]))) << "side by side, neither covered";
  save_screenshot(app->window()->grabWindow(), "number_fields_unclear_side_by_side");
  const LgxConfig& config = app->app().vq_config();
  EXPECT_DOUBLE_EQ(config.camera_control_config.start_threshold, 15.0);
  EXPECT_EQ(config.camera_control_config.start_time, 5);
  EXPECT_EQ(text_of("config_fields_note"), "Automatic Control, Start threshold: unclear: write 1000 or 1.0");
  EXPECT_FALSE(app->shown("config_write_button")->isEnabled());
}

// Customize Channel's Max Value on a German desktop: "1.000" stays in the field, saying why beside it for as
// long as it does, and SAVE waits, naming the field, where before the refusal went after 4 s, SAVE kept 150
// and WRITE sent it. Mended, SAVE keeps what it shows and WRITE sends it.
TEST_F(NumberFieldsWiring, CustomizeChannelsMaxThatIsNoNumberMakesSaveWaitNamingIt) {
  ScopedDesktop german("de_DE");
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  QObject* dialog = customize_first_analog();
  ASSERT_TRUE(dialog);
  QQuickItem* save = app->shown("dialogButton_SAVE");
  QQuickItem* field = text_input_in(app->shown("channelMax"));
  ASSERT_TRUE(save && typing_over(field));
  type_text(app->window(), "1.000");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(field->property("text").toString().toStdString(), "1.000");
  EXPECT_EQ(bubble_at(field), "unclear: write 1000 or 1,0");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(text_of("held_note"), "Max Value: unclear: write 1000 or 1,0");
  app->frames(5.0);
  EXPECT_EQ(bubble_at(field), "unclear: write 1000 or 1,0");
  ASSERT_TRUE(app->click_item(save));
  EXPECT_TRUE(dialog->property("opened").toBool()) << "SAVE waiting keeps nothing";
  EXPECT_DOUBLE_EQ(app->app().vq_config().analogConfig.channels[0].max.get<double>(), 150.0);

  ASSERT_TRUE(typing_over(field));
  type_text(app->window(), "1000");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_TRUE(save->isEnabled());
  ASSERT_TRUE(app->click_item(save));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(write());
  const std::vector<Json> maxes = written(app->logger()->logger(), "setAnalogCfg", "max", "0");
  ASSERT_FALSE(maxes.empty());
  EXPECT_EQ(maxes.back(), Json(1000.0));
  app.reset();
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
  ScopedDesktop german("de_DE");  // "," writes decimals there
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  QObject* dialog = customize_first_analog();
  ASSERT_TRUE(dialog);
  QQuickItem* save = app->shown("dialogButton_SAVE");
  QQuickItem* field = text_input_in(app->shown("channelPrecision"));
  ASSERT_TRUE(save && typing_over(field));
  type_text(app->window(), "2,5");
  EXPECT_EQ(field->property("text").toString().toStdString(), "2");
  EXPECT_EQ(refusal_shown(), "whole numbers only");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(text_of("held_note"), "Precision: \"2,5\" typed: whole numbers only");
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
  ScopedDesktop german("de_DE");  // "," writes decimals there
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
  EXPECT_EQ(text_of("can_mapping_note"), "CAN ID: \"1,5\" typed: whole numbers only");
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

namespace config_fields_number_wiring_test {

// The analysis screen's speed chart with two laps, on a German desktop, and its gauge editor's Channel tab.
class NumberFieldsWiringGauges : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFixtureOptions options;
    options.logger.reset();
    options.tips_seen = true;
    app = std::make_unique<AppFixture>(std::move(options));
    ASSERT_TRUE(app->start());
    app->import_session(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Session A", Json::array({1, 2}));
    ASSERT_TRUE(app->nav(VelquistApp::VIEW_ANALYSIS));
    ASSERT_TRUE(app->frames_until(
        [&] {
          auto cells = shown_of<AnalysisWidget>(app->window());
          cell = cells.empty() ? nullptr : cells.front();
          auto* chart = cell ? dynamic_cast<LineChartGauge*>(cell->current_gauge()) : nullptr;
          return chart && chart->marker_values()->rowCount() >= 2;
        },
        "the speed chart with both laps"));
    ASSERT_TRUE(app->wait_no_popups());
    QQuickItem* gear = cell->findChild<QQuickItem*>("gear_button");
    ASSERT_TRUE(gear);
    app->frames(1.5);
    app->click_item(cell);
    ASSERT_TRUE(app->frames_until([&] { return gear_shown(cell); }, "the gear at a touch"));
    ASSERT_TRUE(app->click_item(gear));
    ASSERT_TRUE(app->click_text("EDIT"));
    ASSERT_TRUE(app->wait_dialog("Customize Gauge"));
    ASSERT_TRUE(app->click("editor_tab_Channel"));
  }
  void TearDown() override { app.reset(); }

  // Customize Channel of Speed opened, with that field's text input clicked and its text selected.
  bool open_channel_dialog(const QString& field_name) {
    if (!app->click("row_cog_Speed") || !(dialog = app->wait_dialog("Customize Channel"))) return false;
    save = app->shown("dialogButton_SAVE");
    field = text_input_in(app->shown(field_name));
    if (!save || !field || !app->click_item(field) ||
        !app->frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard")) {
      return false;
    }
    QMetaObject::invokeMethod(field, "selectAll");
    return true;
  }
  std::string text_of(const QString& name) {
    QQuickItem* item = app->shown(name);
    return item ? item->property("text").toString().toStdString() : std::string();
  }
  // SAVE of the channel dialog, then of the gauge editor: the channel's overrides as the gauge keeps them.
  Json saved_overrides() {
    if (!app->click_item(save) ||
        !app->frames_until([&] { return app->popups() == std::vector<std::string>{"Customize Gauge"}; },
                           "the channel dialog closed") ||
        !app->click("dialogButton_SAVE") || !app->wait_no_popups()) {
      return nullptr;
    }
    const Json& chart = json::get_or_null(*cell->gauge_config(), "Channel");
    return json::get_or_null(json::get_or_null(chart, "overrides"), "Speed");
  }

  ScopedDesktop german{"de_DE"};  // "1.000" a thousand, "," the decimal mark
  std::unique_ptr<AppFixture> app;
  AnalysisWidget* cell = nullptr;
  QObject* dialog = nullptr;
  QQuickItem* save = nullptr;
  QQuickItem* field = nullptr;
};

}  // namespace config_fields_number_wiring_test

using config_fields_number_wiring_test::NumberFieldsWiringGauges;

// The gauge editor's Precision override takes typing, by the rule of every whole-number field: "1,5" is
// refused beside it and SAVE waits, until CANCEL; "4" typed is the channel's override precision once both
// dialogs are saved.
TEST_F(NumberFieldsWiringGauges, TheGaugeOverridesPrecisionTakesTypingAsEveryWholeNumberField) {
  ASSERT_TRUE(open_channel_dialog("precision_field"));
  // Speed's precision is 1: "1,5" leaves the "1" it showed, held back.
  type_text(app->window(), "1,5");
  EXPECT_EQ(field->property("text").toString().toStdString(), "1");
  EXPECT_EQ(text_of("field_refusal_text"), "whole numbers only");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(text_of("held_note"), "Precision: \"1,5\" typed: whole numbers only");

  // The dialog is kept to be opened again: CANCEL ends what its field held back, and it opens ready to SAVE.
  ASSERT_TRUE(app->click("dialogButton_CANCEL"));
  ASSERT_TRUE(app->frames_until([&] { return app->popups() == std::vector<std::string>{"Customize Gauge"}; },
                                "the channel dialog closed"));
  ASSERT_TRUE(open_channel_dialog("precision_field"));
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(text_of("held_note"), "");

  type_text(app->window(), "4");
  key_press(app->window(), Qt::Key_Return);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(json::get_or_null(saved_overrides(), "precision"), Json(4));
}

// The gauge override's Min value on a German desktop: "1.000" is refused as the configuration tabs refuse
// it, the text staying, the reason beside it and SAVE waiting, naming the field; before, the field showed
// "0.00" on Tab without a word. Mended ("-1,5"), SAVE keeps what it shows.
TEST_F(NumberFieldsWiringGauges, TheGaugeOverridesMinThatIsNoNumberIsRefusedAndSaveWaits) {
  ASSERT_TRUE(open_channel_dialog("min_value_field"));
  type_text(app->window(), "1.000");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(field->property("text").toString().toStdString(), "1.000");
  EXPECT_EQ(text_of("field_refusal_text"), "unclear: write 1000 or 1,0");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(text_of("held_note"), "Min value: unclear: write 1000 or 1,0");
  app->click_item(save);
  EXPECT_TRUE(dialog->property("opened").toBool()) << "SAVE waiting keeps nothing";

  ASSERT_TRUE(app->click_item(field));
  QMetaObject::invokeMethod(field, "selectAll");
  type_text(app->window(), "-1,5");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(field->property("text").toString().toStdString(), "-1.5") << "as the program writes it";
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(json::get_or_null(saved_overrides(), "min_value"), Json(-1.5));
}

// An alert threshold of a channel shown with three decimals, on a desktop that names no group mark: the number
// editor opens with the threshold in a form that desktop reads back ("3.0000", as "3.000" could be a thousand)
// and OK takes it; before, the editor refused the decimals it had filled in itself and OK waited.
TEST_F(NumberFieldsWiringGauges, AnAlertThresholdOfThreeDecimalsOpensInAnEditorThatTakesIt) {
  ScopedDesktop bare("C");
  ASSERT_TRUE(open_channel_dialog("precision_field"));
  type_text(app->window(), "3");
  key_press(app->window(), Qt::Key_Return);
  ASSERT_TRUE(app->click_item(save));
  ASSERT_TRUE(app->frames_until([&] { return app->popups() == std::vector<std::string>{"Customize Gauge"}; },
                                "the channel dialog closed"));
  ASSERT_TRUE(app->click("row_cog_Speed"));
  ASSERT_TRUE(app->wait_dialog("Customize Channel"));
  ASSERT_TRUE(app->click_text("Alerts"));
  QQuickItem* add = app->wait_shown("add_rule");
  ASSERT_TRUE(add && app->click_item(add->findChild<QQuickItem*>("add_button")));
  QQuickItem* low = app->wait_shown("low_field");
  QQuickItem* rule_screen = app->shown("group_list");
  ASSERT_TRUE(low && rule_screen);
  // The rule screen slides in: its buttons take a press once it stands where the view shows it.
  QQuickItem* view = rule_screen->parentItem()->parentItem();
  ASSERT_TRUE(app->frames_until([&] { return std::abs(rule_screen->mapToItem(view, {0, 0}).x()) < 0.5; },
                                "the rule screen in place"));
  // A step up: a whole number, which three decimals write as a thousand would be written.
  ASSERT_TRUE(app->click_item(low->findChild<QQuickItem*>("plus")));
  const double threshold = low->property("value").toDouble();
  ASSERT_GT(threshold, 0);
  ASSERT_TRUE(app->click_item(low->findChild<QQuickItem*>("value_label")));
  QObject* editor = app->wait_dialog("Edit Value");
  ASSERT_TRUE(editor);
  QQuickItem* text = app->wait_shown("value_textinput");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->property("text").toString(), QString::number(threshold, 'f', 4));
  QQuickItem* ok = app->shown("dialogButton_OK");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->isEnabled()) << "the editor waits on the decimals it filled in";
  ASSERT_TRUE(app->click_item(ok));
  ASSERT_TRUE(app->frames_until([&] { return !editor->property("opened").toBool(); }, "the editor closed"));
  EXPECT_DOUBLE_EQ(low->property("value").toDouble(), threshold);
}
