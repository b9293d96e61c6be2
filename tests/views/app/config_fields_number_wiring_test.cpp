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
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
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

// What the refusal bubble pointing at the field (beside it above or below, over against its middle, or on its
// row left or right of it) says of it, without the field's name a bubble standing off on its row says first
// (with `named`, as it is said); "" when none does.
std::string bubble_at(AppFixture& app, QQuickItem* field, bool named = false) {
  // A field that is part of a control (a step field's text between its minus and plus) is pointed at as it.
  QQuickItem* anchor = field;
  for (QQuickItem* up = field->parentItem(); up; up = up->parentItem()) {
    if (up->property("field").value<QQuickItem*>() == field) anchor = up;
  }
  const QRectF f = scene_rect(anchor);
  for (QQuickItem* bubble : shown_items(app.window()->contentItem(), "field_refusal")) {
    if (bubble->property("speaks_of").value<QQuickItem*>() != field) continue;
    const QRectF r = scene_rect(bubble);
    const bool above_below = (std::abs(r.top() - f.bottom()) < 1 || std::abs(r.bottom() - f.top()) < 1) &&
                             r.left() <= f.center().x() && f.center().x() <= r.right();
    // On its row, where the controls beside it leave room.
    const bool left_right = (r.left() >= f.right() - 1 || r.right() <= f.left() + 1) && r.top() <= f.center().y() &&
                            f.center().y() <= r.bottom();
    if (above_below || left_right) {
      QQuickItem* text = find_shown(bubble, "field_refusal_text");
      QString said = text ? text->property("text").toString() : QString();
      const QString name = field->property("field_name").toString() + QStringLiteral(": ");
      if (!named && name.size() > 2 && said.startsWith(name)) said = said.mid(name.size());
      return said.toStdString();
    }
  }
  return {};
}

// The field's text as shown, what it says beside itself and what SAVE or WRITE would be told of it: what a
// user sees of a field holding a text it could not read.
struct FieldState {
  std::string text;
  std::string bubble;
  std::string held;
  bool operator==(const FieldState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const FieldState& s) {
  return out << "{\"" << s.text << "\", bubble \"" << s.bubble << "\", held \"" << s.held << "\"}";
}
FieldState state_of(AppFixture& app, QQuickItem* input) {
  auto* filter = input->property("insertion_filter").value<QObject*>();
  // A step field's text input lies in a field that carries the filter.
  for (QQuickItem* up = input; !filter && up; up = up->parentItem()) {
    filter = up->property("insertion_filter").value<QObject*>();
  }
  return {input->property("text").toString().toStdString(), bubble_at(app, input),
          filter ? filter->property("held").toString().toStdString() : std::string()};
}

// Types over the text of a field, clicked as a user clicks it, and leaves it with Tab.
bool type_over(AppFixture& app, QQuickItem* input, const char* text) {
  if (!input || !app.click_item(input) ||
      !app.frames_until([&] { return input->hasActiveFocus(); }, "the field with the keyboard")) {
    return false;
  }
  QMetaObject::invokeMethod(input, "selectAll");
  type_text(app.window(), text);
  key_press(app.window(), Qt::Key_Tab, QStringLiteral("\t"));
  return true;
}

// Where the controls under root are shown in the window, as a user sees them: its buttons and text fields,
// within what clips them, and its message lines (the held notes); `except` left out.
std::vector<std::pair<std::string, QRectF>> controls_shown(QQuickItem* root, const QQuickItem* except) {
  std::vector<std::pair<std::string, QRectF>> out;
  std::function<void(QQuickItem*, QRectF)> walk = [&](QQuickItem* item, QRectF clip) {
    if (!item->isVisible() || item->opacity() <= 0 || item == except) return;
    const QRectF r = scene_rect(item);
    if (item->clip()) clip = clip.intersected(r);
    if (clip.isEmpty()) return;
    const bool note = item->objectName().endsWith("_note");
    if (note || item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput")) {
      const QString text = item->property("text").toString();
      if (!r.intersected(clip).isEmpty()) out.emplace_back((item->objectName() + " " + text).toStdString(), r.intersected(clip));
      return;
    }
    for (QQuickItem* c : item->childItems()) walk(c, clip);
  };
  walk(root, QRectF(-1e6, -1e6, 2e6, 2e6));
  return out;
}

// The refusal bubble shown in the window (there is one), and that it covers none of the controls under the
// roots given.
void expect_bubble_clear(AppFixture& app, QQuickItem* field, std::initializer_list<QQuickItem*> roots) {
  const auto bubbles = shown_items(app.window()->contentItem(), "field_refusal");
  ASSERT_EQ(bubbles.size(), 1u);
  const QRectF bubble = scene_rect(bubbles.front());
  EXPECT_TRUE(QRectF(0, 0, app.window()->width(), app.window()->height()).contains(bubble)) << "within the window";
  for (QQuickItem* root : roots) {
    ASSERT_TRUE(root);
    for (const auto& [name, rect] : controls_shown(root, field)) {
      EXPECT_FALSE(bubble.intersects(rect)) << "the bubble covers " << name;
    }
  }
}

// A row of a form's table: a text typed into one field that it cannot read, then another field edited.
struct KeptCase {
  const char* refused;  // the field typed into first
  const char* typed;
  const char* other;    // the field edited then
  const char* other_typed;
  const char* held;     // what the first field holds back, by its name
};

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
  // Customize Channel of the first analog input, opened by its cog as a user opens it (its row opened first
  // unless it is); null (with the failure saying why) where it does not open.
  QObject* customize_first_analog() {
    if (!open_tab("Analog Sensors")) return nullptr;
    auto* channels = dynamic_cast<BaseMultiChannelConfigView*>(model->tab("Analog Sensors")->view());
    if (!channels || !channels->item(0) || (channels->item(0)->collapsed() && !app->click_text("Oil Press (50Hz)"))) {
      return nullptr;
    }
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

  // What the refusal bubble pointing at the field says; "" when none does.
  std::string bubble_at(QQuickItem* field) { return config_fields_number_wiring_test::bubble_at(*app, field); }

  // What the field holds back, as what waits on it names it.
  static std::string held_by(QQuickItem* field) {
    auto* filter = field->property("insertion_filter").value<QObject*>();
    return filter ? filter->property("held").toString().toStdString() : std::string();
  }

  std::string text_of(const QString& name) {
    QQuickItem* item = app->shown(name);
    return item ? item->property("text").toString().toStdString() : std::string();
  }

  // A field of a tab as a user reaches it: the tab shown, the channel's row opened (by its name) when it is
  // one of a channel, the field within the item named `within` (else anywhere in the tab).
  QQuickItem* tab_field(const QString& tab, const char* channel, int channel_index, const char* within,
                        const char* name) {
    if (!open_tab(tab)) return nullptr;
    if (channel) {
      auto* channels = dynamic_cast<BaseMultiChannelConfigView*>(model->tab(tab)->view());
      if (!channels || !channels->item(channel_index)) return nullptr;
      if (channels->item(channel_index)->collapsed() && !app->click_text(channel)) return nullptr;
    }
    QQuickItem* field = nullptr;
    app->frames_until(
        [&] {
          QQuickItem* in = within ? in_tab(tab, within) : app->shown("config_tab_body_" + tab);
          return (field = in ? find_shown(in, name) : nullptr) != nullptr;
        },
        name);
    return field;
  }

  // WRITE, and its end.
  bool write() {
    FakeLogger& fake = app->logger()->logger();
    return click_bar("config_write_button") &&
           app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written");
  }
};

}  // namespace config_fields_number_wiring_test

using config_fields_number_wiring_test::expect_bubble_clear;
using config_fields_number_wiring_test::FieldState;
using config_fields_number_wiring_test::KeptCase;
using config_fields_number_wiring_test::NumberFieldsWiring;
using config_fields_number_wiring_test::state_of;
using config_fields_number_wiring_test::text_input_in;
using config_fields_number_wiring_test::type_over;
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

// The configuration's tabs on a bare C desktop. A blank or an apostrophe between digits that group no
// thousands ("1 5", "2'5") was read as the digits joined: WRITE sent 15 and 25. A lone mark before three
// digits said "write 48137 or 48,137", and "48,137" was refused as unclear too. Now such a text stays in its
// field, which says how to write what it may mean and keeps saying so through an edit of the field beside
// it, while the configuration keeps the number last taken; written as the bubble says, it is taken.
TEST_F(NumberFieldsWiring, ATabsFieldKeepsATextItCannotReadThroughItsNeighboursEditsAndTakesItsHint) {
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  const LgxConfig& config = app->app().vq_config();
  struct Case {
    const char* tab;
    const char* channel;  // the channel's row, opened by its name
    int channel_index;
    const char* within;   // the item the fields lie in
    const char* field;
    const char* typed;
    const char* why;      // said beside the field
    const char* other;    // the field beside it, edited then
    const char* other_typed;
    std::function<double()> stored;
    double kept;          // the number the configuration keeps meanwhile
    const char* mended;   // a way of writing it the bubble names
    double taken;
  };
  const Case cases[] = {
      {"Automatic Control", nullptr, -1, "start_trigger", "threshold", "1 5", "unclear: write 15 or 1.5", "delay", "7",
       [&] { return config.camera_control_config.start_threshold; }, 15.0, "1.5", 1.5},
      {"Automatic Control", nullptr, -1, "start_trigger", "delay", "1 5", "unclear: write 15", "threshold", "12",
       [&] { return double(config.camera_control_config.start_time); }, 7.0, "15", 15.0},
      {"Automatic Control", nullptr, -1, "stop_trigger", "threshold", "48.137", "unclear: write 48137 or 48,1370",
       "delay", "9", [&] { return config.camera_control_config.stop_threshold; }, 10.0, "48,1370", 48.137},
      {"Analog Sensors", "Battery (10Hz)", 1, nullptr, "factor", "2'5", "unclear: write 25 or 2.5", "offset", "1",
       [&] { return config.analogConfig.channels[1].linearScaling.get<double>(); }, 1.25, "2.5", 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
    QQuickItem* field = tab_field(c.tab, c.channel, c.channel_index, c.within, c.field);
    ASSERT_TRUE(type_over(*app, field, c.typed));
    const FieldState kept{c.typed, c.why, c.why};
    EXPECT_EQ(state_of(*app, field).bubble, c.why);
    ASSERT_TRUE(type_over(*app, tab_field(c.tab, c.channel, c.channel_index, c.within, c.other), c.other_typed));
    FieldState now = state_of(*app, field);
    now.held = now.held.substr(now.held.find(": ") + 2);  // named by the field
    EXPECT_EQ(now, kept);
    EXPECT_DOUBLE_EQ(c.stored(), c.kept);
    EXPECT_FALSE(app->shown("config_write_button")->isEnabled());
    ASSERT_TRUE(type_over(*app, field, c.mended));
    EXPECT_EQ(state_of(*app, field).bubble, "");
    EXPECT_DOUBLE_EQ(c.stored(), c.taken);
  }
  EXPECT_DOUBLE_EQ(config.sd_logging_control_config.start_threshold, 12.0) << "the rules share one trigger";
}

// Customize Channel of a channel of the configuration, on a German desktop: a field holding a text it could
// not read ("1.000") keeps it, its reason and SAVE's wait through an edit of any other field of the form.
// Before, a precision changed filled the range fields again: "1.000" gave way to the channel's number, the
// bubble and the wait went, and SAVE kept a number the user never typed. Opened again, the dialog shows the
// channel as it is and nothing waits.
TEST_F(NumberFieldsWiring, CustomizeChannelKeepsAFieldsUnreadTextThroughTheOtherFieldsEdits) {
  ScopedDesktop german("de_DE");
  open_screen(config_wiring::rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  const KeptCase cases[] = {
      {"channelMin", "1.000", "channelMax", "300", "Min Value: unclear: write 1000 or 1,0"},
      {"channelMax", "1.000", "channelMin", "-5", "Max Value: unclear: write 1000 or 1,0"},
      {"channelMin", "1.000", "channelPrecision", "3", "Min Value: unclear: write 1000 or 1,0"},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(std::string(c.refused) + " then " + c.other);
    ASSERT_TRUE(customize_first_analog());
    QQuickItem* save = app->shown("dialogButton_SAVE");
    QQuickItem* refused = text_input_in(app->shown(c.refused));
    ASSERT_TRUE(save && type_over(*app, refused, c.typed));
    const FieldState kept{c.typed, "unclear: write 1000 or 1,0", c.held};
    ASSERT_EQ(state_of(*app, refused), kept);
    ASSERT_TRUE(type_over(*app, text_input_in(app->shown(c.other)), c.other_typed));
    EXPECT_EQ(state_of(*app, refused), kept);
    EXPECT_EQ(text_of("held_note"), c.held);
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(app->click("dialogButton_CANCEL"));
    ASSERT_TRUE(app->wait_no_popups());
  }
  ASSERT_TRUE(customize_first_analog());
  const FieldState min = state_of(*app, text_input_in(app->shown("channelMin")));
  EXPECT_NE(min.text, "1.000");
  EXPECT_EQ(min.held, "");
  EXPECT_TRUE(app->shown("dialogButton_SAVE")->isEnabled());
}

// At 800×480, on a German desktop: a refusal's bubble covers no control of its own form. Before, the Start
// threshold's bubble lay over the Stop threshold typed into next, and Customize Channel's Max bubble over
// CANCEL, SAVE and the dialog's message line. The bubble still points at its field, and the next control
// takes the press aimed at it.
TEST_F(NumberFieldsWiring, ARefusalBubbleCoversNoControlOfItsFormInASmallWindow) {
  ScopedDesktop german("de_DE");
  AppFixtureOptions options = config_wiring::rich_logger();
  options.window_size = {800, 480};
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  QQuickItem* threshold = tab_field("Automatic Control", nullptr, -1, "start_trigger", "threshold");
  ASSERT_TRUE(type_over(*app, threshold, "1.000"));
  ASSERT_TRUE(app->frames_until([&] { return !bubble_at(threshold).empty(); }, "the bubble"));
  app->frames(0.2);
  expect_bubble_clear(*app, threshold,
                      {app->shown("config_tab_body_Automatic Control"), app->shown("config_button_bar")});
  save_screenshot(app->window()->grabWindow(), "refusal_bubble_clear_auto_control_800x480");
  ASSERT_TRUE(type_over(*app, tab_field("Automatic Control", nullptr, -1, "stop_trigger", "threshold"), "20"));
  EXPECT_DOUBLE_EQ(app->app().vq_config().camera_control_config.stop_threshold, 20.0) << "the press reached it";
  // With no room beside it, the bubble stands on its row beyond the list beside it, and names it.
  EXPECT_EQ(config_fields_number_wiring_test::bubble_at(*app, threshold, true),
            "Start threshold: unclear: write 1000 or 1,0");

  QObject* dialog = customize_first_analog();
  ASSERT_TRUE(dialog);
  QQuickItem* max = text_input_in(app->shown("channelMax"));
  ASSERT_TRUE(type_over(*app, max, "1.000"));
  ASSERT_TRUE(app->frames_until([&] { return !bubble_at(max).empty(); }, "the bubble"));
  app->frames(0.2);
  EXPECT_EQ(bubble_at(max), "unclear: write 1000 or 1,0");
  expect_bubble_clear(*app, max, {dialog->property("contentItem").value<QQuickItem*>()});
  save_screenshot(app->window()->grabWindow(), "refusal_bubble_clear_customize_channel_800x480");
  ASSERT_TRUE(app->click("dialogButton_CANCEL"));
  ASSERT_TRUE(app->wait_no_popups());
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
    options.window_size = window_size;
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
  QSize window_size{1024, 576};
  std::unique_ptr<AppFixture> app;
  AnalysisWidget* cell = nullptr;
  QObject* dialog = nullptr;
  QQuickItem* save = nullptr;
  QQuickItem* field = nullptr;
};

// The same in the smallest window the program is made for.
class NumberFieldsWiringGaugesSmall : public NumberFieldsWiringGauges {
 protected:
  void SetUp() override {
    window_size = {800, 480};
    NumberFieldsWiringGauges::SetUp();
  }
};

}  // namespace config_fields_number_wiring_test

using config_fields_number_wiring_test::NumberFieldsWiringGauges;
using config_fields_number_wiring_test::NumberFieldsWiringGaugesSmall;
using config_fields_number_wiring_test::bubble_at;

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

// The gauge override form of Customize Channel, on a German desktop: a field holding a text it could not read
// ("1.000") keeps it, its reason and SAVE's wait through an edit of any other field of the form. Before, the
// form filled every field again at each edit: Min showed its number again, the bubble, the note and the wait
// went, and SAVE saved it. The dialog is kept to be opened again: opened again, it shows the channel's
// overrides and nothing waits.
TEST_F(NumberFieldsWiringGauges, TheGaugeOverrideFormKeepsAFieldsUnreadTextThroughTheOtherFieldsEdits) {
  const KeptCase cases[] = {
      {"min_value_field", "1.000", "max_value_field", "300", "Min value: unclear: write 1000 or 1,0"},
      {"max_value_field", "1.000", "min_value_field", "-5", "Max value: unclear: write 1000 or 1,0"},
      {"min_value_field", "1.000", "precision_field", "3", "Min value: unclear: write 1000 or 1,0"},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(std::string(c.refused) + " then " + c.other);
    ASSERT_TRUE(open_channel_dialog(c.refused));
    type_text(app->window(), c.typed);
    key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
    const FieldState kept{c.typed, "unclear: write 1000 or 1,0", c.held};
    ASSERT_EQ(state_of(*app, field), kept);
    ASSERT_TRUE(type_over(*app, text_input_in(app->shown(c.other)), c.other_typed));
    EXPECT_EQ(state_of(*app, field), kept);
    EXPECT_EQ(text_of("held_note"), c.held);
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(app->click("dialogButton_CANCEL"));
    ASSERT_TRUE(app->frames_until([&] { return app->popups() == std::vector<std::string>{"Customize Gauge"}; },
                                  "the channel dialog closed"));
  }
  ASSERT_TRUE(open_channel_dialog("min_value_field"));
  EXPECT_NE(state_of(*app, field).text, "1.000");
  EXPECT_EQ(text_of("held_note"), "");
  EXPECT_TRUE(save->isEnabled());
}

// Customize Channel of a gauge at 800×480: the Max bubble covers neither CANCEL, SAVE nor the dialog's
// message line, nor Min or Precision; before, it lay over the buttons and the line. CANCEL takes the press.
TEST_F(NumberFieldsWiringGaugesSmall, TheMaxBubbleCoversNoControlOfTheDialog) {
  ASSERT_TRUE(open_channel_dialog("max_value_field"));
  type_text(app->window(), "1.000");
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  ASSERT_TRUE(app->frames_until([&] { return !bubble_at(*app, field).empty(); }, "the bubble"));
  app->frames(0.2);
  EXPECT_EQ(text_of("held_note"), "Max value: unclear: write 1000 or 1,0");
  expect_bubble_clear(*app, field, {dialog->property("contentItem").value<QQuickItem*>()});
  save_screenshot(app->window()->grabWindow(), "refusal_bubble_clear_gauge_override_800x480");
  ASSERT_TRUE(app->click("dialogButton_CANCEL"));
  EXPECT_TRUE(app->frames_until([&] { return app->popups() == std::vector<std::string>{"Customize Gauge"}; },
                                "the channel dialog closed"));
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
