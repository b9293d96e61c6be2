// What the assembled application shows is readable and true, through its own wiring (AppFixture): the
// toolbar's activity ends with the work it announced, the toolbar and the System Status screen name one
// track state, a gauge cell keeps its gear after its gauge is edited and the gauge editor its place after
// a dialog over it closes (on the dashboard and on the analysis screen, where the channel list also stays
// where the user scrolled it as channels are chosen), the OBD-II list shows its rows clear of its add button in a small window, the
// text-value rules read whole, and an alert's colour on a gauge's face leaves the value and the needle
// readable.
#include "support/fake_logger.h"
#include "support/test_paths.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "alerts/alert_action.h"
#include "alerts/alert_rule.h"
#include "settings/system_settings.h"
#include "theme/color_scheme.h"
#include "util/json.h"
#include "views/analysis/analysis_page.h"
#include "views/app/velquist_app.h"
#include "views/dashboard/dashboard_view.h"
#include "widgets/analysis/analysis_widget.h"
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <functional>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_readable_test {

// The toolbar's status line as the window shows it: its text when shown, else "".
std::string status_line(AppFixture& app) {
  QQuickItem* line = app.shown("progress_text");
  return line ? line->property("text").toString().toStdString() : "";
}

// The texts of the System Status screen's grid, row by row as "title=value".
std::vector<std::string> status_rows(AppFixture& app) {
  std::vector<std::string> texts;
  for (int i = 0;; ++i) {
    QQuickItem* cell = app.shown(QStringLiteral("status_cell_%1").arg(i));
    if (!cell) break;
    auto* item = cell->property("item").value<QQuickItem*>();
    texts.push_back(item ? item->property("text").toString().toStdString() : "");
  }
  std::vector<std::string> rows;
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) rows.push_back(texts[i] + "=" + texts[i + 1]);
  return rows;
}

// The configuration is read as the logger is found; "Reading configuration" leaves the toolbar as the read
// ends, not seconds later.
TEST(AppReadable, TheToolbarStopsSayingReadingOnceTheReadHasEnded) {
  AppFixtureOptions options;
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  // start() returns once the configuration was read: the next frames show the logger again.
  const double read_at = app.clock().now();
  ASSERT_TRUE(app.frames_until([&] { return status_line(app) != "Reading configuration"; }, "the read's text gone"));
  EXPECT_LT(app.clock().now() - read_at, 0.5) << "the activity outlived the read";
  EXPECT_NE(status_line(app), "");
}

// A logger that detected a track the application's catalogue does not hold: the toolbar and the System
// Status screen say the same, an unknown track, and neither says that no track was found.
TEST(AppReadable, TheToolbarAndTheStatusScreenNameOneTrackState) {
  AppFixtureOptions options;
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  app.logger()->logger().set_status(Json{{"track", {{"status", 2}, {"trackId", 1234}, {"inLap", 0}, {"armed", 1}}}});
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_STATUS));
  ASSERT_TRUE(app.status_requests(2));
  ASSERT_TRUE(app.click("status_menu_track"));
  ASSERT_TRUE(app.frames_until([&] { return status_rows(app).size() == 4; }, "the track rows"));
  EXPECT_EQ(status_rows(app),
            (std::vector<std::string>{"Status=Detected", "Track=(Unknown Track)", "In lap=No", "Armed=Yes"}));
  QQuickItem* toolbar_track = app.shown("state_text");
  ASSERT_TRUE(toolbar_track);
  EXPECT_EQ(toolbar_track->property("text").toString(), "(Unknown Track)");
}

// A look preset of the catalogue: its map, as the look tab imports it.
Json preset_mapping(int id) {
  const std::string text = read_file(std::string(VELQUIST_SOURCE_DIR) + "/defaults/mappings/" + std::to_string(id) + ".json");
  return json::get_or_null(Json::parse(text), "mapping");
}

// "Set Gauge Color" in red from 120.5 up, on the race dash's "Classic red needle" dial and "Green readout":
// the alert paints their faces red, and the value and the needle still stand out from it.
TEST(AppReadable, AnAlertColourOnAGaugesFaceLeavesTheValueAndTheNeedleReadable) {
  AppFixtureOptions options;
  options.logger.reset();
  options.logger.emplace(FakeLogger::on_track());
  options.window_size = QSize(1280, 720);
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  const Rgba red{1, 0, 0, 1};
  for (const char* channel : {"RPM", "Speed"}) {
    auto rules = std::make_shared<AlertRuleCollection>(channel);
    rules->append(std::make_shared<AlertRule>(true, AlertRule::RANGE_GREATHER_THAN_EQUAL, 120.5, nullptr, 0, 0,
                                              std::vector<std::shared_ptr<BaseAlertAction>>{
                                                  std::make_shared<ColorAlertAction>(red)}));
    app.app().settings().userPrefs().set_alertrules(channel, rules);
  }
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  app.wait_no_popups();
  Json page = preset_mapping(1060);
  page["gauges"][0][0]["config"]["Settings"]["visual_settings"] = preset_mapping(1050);
  page["gauges"][0][1]["config"]["Settings"]["visual_settings"] = preset_mapping(1051);
  AnalysisPage* added = dash->customization()->add_dashboard(page);
  ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() == added; }, "the race dash shown"));
  auto* race = dynamic_cast<BaseConfigurableAnalysisPage*>(added);
  ASSERT_TRUE(race);
  AnalogGauge* dial = nullptr;
  DigitalGauge* readout = nullptr;
  ASSERT_TRUE(app.frames_until(
      [&] {
        for (AnalysisWidget* cell : race->cells()) {
          BaseGauge* g = cell->current_gauge();
          if (!g || !g->gauge_config().exists()) continue;
          const Json& channel = json::get_or_null(json::get_or_null(g->gauge_config().get(), "Channel"), "channel");
          if (channel == "RPM") dial = dynamic_cast<AnalogGauge*>(g);
          if (channel == "Speed") readout = dynamic_cast<DigitalGauge*>(g);
        }
        return dial && readout && dial->alert_color() && readout->alert_color() && dial->active_laps_count() == 1;
      },
      "both gauges with the live lap, in alert"))
      << (dial ? "dial" : "no dial") << (readout ? " readout" : " no readout")
      << (dial && dial->alert_color() ? " dial alert" : "") << (readout && readout->alert_color() ? " readout alert" : "")
      << (dial ? " laps " + std::to_string(dial->active_laps_count()) : "");
  app.frames(1.0);
  wait_laid_out(app.window());
  const QImage picture = app.window()->grabWindow();
  save_screenshot(picture, "alert_on_the_face");
  const QColor face = ColorScheme::to_qcolor(red);

  // The dial: its value, and its needle beyond the central labels.
  const QRectF value = dial->mapRectToScene(dial->central_label_rect(0));
  ASSERT_FALSE(value.isEmpty());
  // The value may reach past the dial's sector onto the dark window.
  const QColor window = picture.pixelColor(0, picture.height() - 1);
  EXPECT_GE(ink(picture, value, {face, window}), 20) << "the value on the red face";
  const double angle = dial->needle_angle(SourceRef::live()) * M_PI / 180;
  const QPointF centre = dial->centre();
  int needle = 0;
  for (double r = 0.2; r <= 0.38; r += 0.01) {
    const QPointF at = dial->mapToScene(centre + QPointF(std::sin(angle), -std::cos(angle)) * r * dial->diameter());
    if (value.adjusted(-2, -2, 2, 2).contains(at)) continue;
    needle += ink(picture, QRectF(at - QPointF(1.5, 1.5), QSizeF(3, 3)), {face}) > 0 ? 1 : 0;
  }
  EXPECT_GE(needle, 8) << "points along the needle that stand out from the red face";

  // The read-out: its digits.
  QQuickItem* digits = nullptr;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (item->objectName() == "digital_value" && item->isVisible()) digits = item;
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(readout);
  ASSERT_TRUE(digits);
  EXPECT_GE(ink(picture, scene_rect(digits), {face}), 20) << "the digits on the red background";
}

// The driving logger, its window the given size, every tip seen.
AppFixtureOptions on_track(QSize size) {
  AppFixtureOptions options;
  options.logger.reset();
  options.logger.emplace(FakeLogger::on_track());
  options.window_size = size;
  options.tips_seen = true;
  return options;
}

// A dashboard page of one Digital gauge of Speed, shown and unlocked; its cell.
AnalysisWidget* unlocked_speed_page(AppFixture& app) {
  if (!app.nav(VelquistApp::VIEW_DASH)) return nullptr;
  DashboardView* dash = app.app().dashboard();
  app.wait_no_popups();
  Json page = preset_mapping(1060);
  page["dash_name"] = "Speed";
  page["gauges"] = Json::array({Json::array({Json{{"config", {{"Channel", {{"channel", "Speed"}}}, {"Gauge Type", {{"gauge", "Digital"}}}}}}})});
  AnalysisPage* added = dash->customization()->add_dashboard(page);
  if (!app.frames_until([&] { return dash->current_screen() == added; }, "the page shown")) return nullptr;
  auto* shown = dynamic_cast<BaseConfigurableAnalysisPage*>(added);
  if (!shown || shown->cells().size() != 1) return nullptr;
  if (added->locked() && (!app.click("lock_button") || !app.frames_until([&] { return !added->locked(); }, "unlocked"))) {
    return nullptr;
  }
  return shown->cells()[0];
}

// The cell's gear as the window shows it: drawn (its panel and glyph not faded out) and within the cell.
bool gear_shown(AnalysisWidget* cell) {
  auto* panel = cell->findChild<QQuickItem*>("gear_panel");
  if (!panel || !panel->isVisible() || panel->opacity() < 0.5) return false;
  const QColor colour = panel->property("color").value<QColor>();
  return colour.alphaF() > 0.5 && scene_rect(cell).adjusted(-1, -1, 1, 1).contains(scene_rect(panel));
}

// EDIT, then the cog of the gauge's channel ("Customize Channel") and SAVE there: the gauge editor is where
// and as wide as it was. SAVE in the editor: the cell's gear comes back at the next touch and opens its
// menu again.
class AppReadableSizes : public ::testing::TestWithParam<QSize> {};

TEST_P(AppReadableSizes, AnEditedCellKeepsItsGearAndTheEditorItsPlaceAfterTheChannelDialog) {
  const std::string size = std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
  AppFixture app(on_track(GetParam()));
  ASSERT_TRUE(app.start());
  AnalysisWidget* cell = unlocked_speed_page(app);
  ASSERT_TRUE(cell);
  QQuickItem* gear = cell->findChild<QQuickItem*>("gear_button");
  ASSERT_TRUE(gear);
  app.frames(1.5);
  app.click_item(cell);
  ASSERT_TRUE(app.frames_until([&] { return gear_shown(cell); }, "the gear shown at a touch"));
  ASSERT_TRUE(app.click_item(gear));
  ASSERT_TRUE(app.click_text("EDIT"));
  QObject* editor = app.wait_dialog("Customize Gauge");
  ASSERT_TRUE(editor);
  const QRectF placed(editor->property("x").toDouble(), editor->property("y").toDouble(),
                      editor->property("width").toDouble(), editor->property("height").toDouble());
  app.frames(0.5);
  save_screenshot(app.window()->grabWindow(), QString::fromStdString("editor_opened_" + size));
  ASSERT_TRUE(app.click("editor_tab_Channel"));
  ASSERT_TRUE(app.click("row_cog_Speed"));
  ASSERT_TRUE(app.wait_dialog("Customize Channel"));
  EXPECT_EQ(app.popups(), (std::vector<std::string>{"Customize Gauge", "Customize Channel"}));
  // Its alerts are looked at too, as a user setting an alert colour does.
  ASSERT_TRUE(app.click_text("Alerts"));
  app.frames(0.5);
  save_screenshot(app.window()->grabWindow(), QString::fromStdString("channel_dialog_" + size));
  ASSERT_TRUE(app.click("dialogButton_SAVE"));
  ASSERT_TRUE(app.frames_until([&] { return app.popups() == std::vector<std::string>{"Customize Gauge"}; },
                               "the channel dialog closed"));
  app.frames(0.5);
  const QRectF now(editor->property("x").toDouble(), editor->property("y").toDouble(),
                   editor->property("width").toDouble(), editor->property("height").toDouble());
  EXPECT_EQ(now, placed);
  save_screenshot(app.window()->grabWindow(), QString::fromStdString("editor_after_channel_dialog_" + size));

  ASSERT_TRUE(app.click("dialogButton_SAVE"));
  ASSERT_TRUE(app.wait_no_popups());
  app.frames(1.5);
  app.click_item(cell);
  EXPECT_TRUE(app.frames_until([&] { return gear_shown(cell); }, "the gear shown at a touch after the edit"));
  save_screenshot(app.window()->grabWindow(), QString::fromStdString("cell_gear_after_edit_" + size));
  ASSERT_TRUE(app.click_item(gear));
  EXPECT_TRUE(app.frames_until([&] { return app.popups() == std::vector<std::string>{"gear_menu"}; }, "the gear's menu"))
      << (app.popups().empty() ? "" : app.popups().front());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, AppReadableSizes,
                         ::testing::Values(QSize(800, 480), QSize(1024, 576), QSize(1280, 720)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// Where a dialog is drawn in the window: its body.
QRectF drawn_at(QObject* dialog) {
  auto* ground = dialog->property("background").value<QQuickItem*>();
  QQuickItem* body = ground ? ground->findChild<QQuickItem*>("dialogBody") : nullptr;
  return body ? scene_rect(body) : QRectF();
}

// The row of a channel list lies in the list's view (a tap there reaches it).
bool row_in_view(AppFixture& app, const QString& name) {
  QQuickItem* row = app.wait_shown(name);
  QQuickItem* list = app.shown("channel_list");
  return row && list && scene_rect(list).adjusted(-1, -1, 1, 1).contains(scene_rect(row));
}

// The analysis screen at 800x480 with two laps of a stored session: the speed chart takes RPM as a second
// channel (the channel list stays where it was scrolled to) and its Speed gets an override through
// "Customize Channel". That dialog is gone once its SAVE has been pressed, the gauge editor under it is
// drawn where it was, the chart keeps both channels and the override, and its cell's gear comes back at
// the next touch.
TEST(AppReadable, OnTheAnalysisScreenTheChannelListTheEditorAndTheGearStayInPlaceThroughAnEdit) {
  AppFixtureOptions options;
  options.logger.reset();
  options.window_size = QSize(800, 480);
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  app.import_session(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Session A", Json::array({1, 2}));
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  QQuickWindow* window = app.window();
  AnalysisWidget* cell = nullptr;
  ASSERT_TRUE(app.frames_until(
      [&] {
        auto cells = shown_of<AnalysisWidget>(window);
        cell = cells.empty() ? nullptr : cells.front();
        auto* chart = cell ? dynamic_cast<LineChartGauge*>(cell->current_gauge()) : nullptr;
        return chart && chart->marker_values()->rowCount() >= 2;
      },
      "the speed chart with both laps"));
  ASSERT_TRUE(app.wait_no_popups());
  app.frames(1.5);
  app.click_item(cell);
  ASSERT_TRUE(app.frames_until([&] { return gear_shown(cell); }, "the gear shown at a touch"));
  QQuickItem* gear = cell->findChild<QQuickItem*>("gear_button");
  ASSERT_TRUE(app.click_item(gear));
  ASSERT_TRUE(app.click_text("EDIT"));
  QObject* editor = app.wait_dialog("Customize Gauge");
  ASSERT_TRUE(editor);
  ASSERT_TRUE(app.click("editor_tab_Channel"));
  ASSERT_TRUE(row_in_view(app, "row_check_RPM"));
  ASSERT_TRUE(row_in_view(app, "row_cog_Speed"));
  const QRectF speed_row = scene_rect(app.shown("row_check_Speed"));
  ASSERT_TRUE(app.click("row_check_RPM"));
  wait_laid_out(window);
  // The list stays where it was: the chart's own channel is where the user saw it, beside the row pressed.
  QQuickItem* speed = app.shown("row_check_Speed");
  ASSERT_TRUE(speed) << "the chart's channel scrolled out of the list";
  EXPECT_EQ(scene_rect(speed), speed_row);
  const QRectF placed = drawn_at(editor);
  ASSERT_FALSE(placed.isEmpty());
  ASSERT_TRUE(row_in_view(app, "row_cog_Speed"));
  ASSERT_TRUE(app.click("row_cog_Speed"));
  ASSERT_TRUE(app.wait_dialog("Customize Channel"));
  ASSERT_TRUE(app.click_text("Alerts"));
  ASSERT_TRUE(app.click("dialogButton_SAVE"));
  ASSERT_TRUE(app.frames_until([&] { return app.popups() == std::vector<std::string>{"Customize Gauge"}; },
                               "the channel dialog closed"));
  wait_laid_out(window);
  EXPECT_EQ(drawn_at(editor), placed);
  save_screenshot(window->grabWindow(), "analysis_editor_after_channel_dialog");

  ASSERT_TRUE(app.click("dialogButton_SAVE"));
  ASSERT_TRUE(app.wait_no_popups());
  const Json& chart = json::get_or_null(*cell->gauge_config(), "Channel");
  EXPECT_EQ(json::get_or_null(chart, "channel"), Json::array({"RPM", "Speed"}));
  EXPECT_TRUE(json::get_or_null(json::get_or_null(chart, "overrides"), "Speed").contains("min_value"));
  app.frames(1.5);
  app.click_item(cell);
  EXPECT_TRUE(app.frames_until([&] { return gear_shown(cell); }, "the gear shown at a touch after the edit"));
  ASSERT_TRUE(app.click_item(gear));
  EXPECT_TRUE(app.frames_until([&] { return app.popups() == std::vector<std::string>{"gear_menu"}; }, "the gear's menu"));
}

// Types into the field of that name as a user does: a tap, then the keys.
bool type_into(AppFixture& app, const QString& name, const QString& text) {
  QQuickItem* field = app.shown(name);
  if (!field || !app.click_item(field)) return false;
  if (!app.frames_until([&] { return field->hasActiveFocus(); }, name.toStdString() + " focused")) return false;
  type_text(app.window(), text);
  return true;
}

// The gauge editor's TEXT VALUES at 1280x720: the rules entered read back whole in their rows, as the
// entry row reads.
TEST(AppReadable, TheTextValueRulesReadWholeInTheGaugeEditor) {
  AppFixture app(on_track(QSize(1280, 720)));
  ASSERT_TRUE(app.start());
  AnalysisWidget* cell = unlocked_speed_page(app);
  ASSERT_TRUE(cell);
  app.frames(1.5);
  app.click_item(cell);
  ASSERT_TRUE(app.frames_until([&] { return gear_shown(cell); }, "the gear shown at a touch"));
  ASSERT_TRUE(app.click_item(cell->findChild<QQuickItem*>("gear_button")));
  ASSERT_TRUE(app.click_text("EDIT"));
  ASSERT_TRUE(app.wait_dialog("Customize Gauge"));
  ASSERT_TRUE(app.click("editor_tab_Text Values"));
  for (const auto& [key, text] : {std::pair<QString, QString>{"1.5", "HOT"}, {"-0.25", "COLD"}}) {
    ASSERT_TRUE(type_into(app, "new_key", key));
    ASSERT_TRUE(type_into(app, "new_text", text));
    ASSERT_TRUE(app.click("add_rule"));
  }
  ASSERT_TRUE(app.wait_shown("rule_text_1"));
  ASSERT_TRUE(type_into(app, "new_key", "7"));
  app.frames(0.5);
  wait_laid_out(app.window());
  const QImage picture = app.window()->grabWindow();
  save_screenshot(picture, "text_values_rows");
  for (const char* name : {"rule_key_0", "rule_text_0", "rule_key_1", "rule_text_1", "new_key"}) {
    SCOPED_TRACE(name);
    QQuickItem* field = app.shown(name);
    ASSERT_TRUE(field);
    // The line fits the field's text area: nothing scrolled out of it.
    const double room = field->height() - field->property("topPadding").toDouble() - field->property("bottomPadding").toDouble();
    EXPECT_LE(field->property("contentHeight").toDouble(), room + 0.5);
    // Drawn whole: the light ink of its glyphs, above the underline, is as tall as a capital or digit.
    const QRect box = scene_rect(field).toAlignedRect().adjusted(0, 0, 0, -3).intersected(picture.rect());
    int top = -1, bottom = -1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        if (picture.pixelColor(x, y).lightnessF() > 0.6) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
      }
    }
    const int pixel_size = field->property("font").value<QFont>().pixelSize();
    EXPECT_GE(bottom - top + 1, 0.6 * pixel_size) << "ink from " << top << " to " << bottom << " in " << box.top()
                                                  << ".." << box.bottom();
  }
}

}  // namespace app_readable_test
