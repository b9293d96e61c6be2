// The dashboard as the application wires it (AppFixture: its window, its pages, the fake logger on a
// pseudo-terminal), looked at as the user sees it: the notice that names the page shown, the Raw Channels
// page in a small window, the lap time gauge while its channels are missing.
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "theme/color_scheme.h"
#include "uix/toast.h"
#include "util/json.h"
#include "views/analysis/analysis_page.h"
#include "views/app/velquist_app.h"
#include "views/dashboard/dashboard_view.h"
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/lap_time_gauge.h"
#include "widgets/gauges/linear_gauge.h"
#include "widgets/gauges/raw_channels_gauge.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace dashboard_wiring_test {

// The text of the notice the window draws, or "" while none is drawn.
std::string notice_drawn(AppFixture& app) {
  QQuickItem* label = app.shown("toast_text");
  return label && Toast::instance()->showing() ? label->property("text").toString().toStdString() : std::string();
}

std::string name_of(AnalysisPage* page) { return page ? page->dash_name() : std::string(); }

// Paging on while the first page's name is shown: the window names the page reached, and no page passed on
// the way, at once; the name goes when the dashboard is left for another screen.
TEST(DashboardWiring, ThePageNoticeNamesOnlyThePageShown) {
  AppFixtureOptions o;
  o.tips_seen = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(app.frames_until(
      [&] { return dash->current_screen() && notice_drawn(app) == name_of(dash->current_screen()); },
      "the first page named"));
  const std::string first = name_of(dash->current_screen());
  for (int step = 0; step < 2; ++step) {
    AnalysisPage* before = dash->current_screen();
    ASSERT_TRUE(app.click("nav_right"));
    ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() && dash->current_screen() != before; },
                                 "the next page"));
  }
  const std::string reached = name_of(dash->current_screen());
  ASSERT_NE(reached, first);
  // Other notices may come (a chart that has no distance says "Time"): the pages' names are looked at.
  std::set<std::string> page_names;
  for (AnalysisPage* page : dash->pages()) page_names.insert(name_of(page));
  std::vector<std::string> drawn;
  ASSERT_TRUE(app.frames_until(
      [&] {
        const std::string now = notice_drawn(app);
        if (page_names.count(now) && (drawn.empty() || drawn.back() != now)) drawn.push_back(now);
        return now == reached;
      },
      "the page reached named"));
  EXPECT_EQ(drawn, std::vector<std::string>{reached}) << "names of pages no longer shown came first";
  for (const QString& waiting : Toast::instance()->waiting()) {
    EXPECT_FALSE(page_names.count(waiting.toStdString())) << waiting.toStdString() << " waits to be shown";
  }

  // Left for another screen while it is shown: the name goes with the dashboard, before its time.
  const double named_at = app.clock().now();
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_STATUS));
  EXPECT_TRUE(app.frames_until([&] { return notice_drawn(app).empty(); }, "the page's name gone with the dashboard"))
      << notice_drawn(app);
  EXPECT_LT(app.clock().now() - named_at, Toast::duration_for(QString::fromStdString(reached)));
}

// A logger streaming the default channels, 24 more and two twins (channels named like one before them, which
// the link names apart: "RPM 2", "Speed 2"); the names the dashboard gets, in order.
FakeLogger many_channels(std::vector<std::string>& names) {
  FakeLogger f = FakeLogger::with_live_data();
  Json sections = FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  sections["capabilities"]["flags"] = Json::array({"telemstream"});
  f.serve_configuration(sections);
  f.set_status(FakeLogger::logging_status(0));
  Json channels = FakeLogger::default_channels();
  std::vector<double> values{1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200};
  for (const Json& c : channels) names.push_back(c["nm"].get<std::string>());
  for (int i = 1; i <= 24; ++i) {
    const std::string name = (i < 10 ? "Ch0" : "Ch") + std::to_string(i);
    channels.push_back({{"nm", name}, {"ut", ""}, {"min", 0}, {"max", 100}, {"prec", 1}, {"sr", 10}, {"type", 1}});
    values.push_back(i + 0.5);
    names.push_back(name);
  }
  for (const auto& [twin, value] : {std::pair<std::string, double>{"RPM", 5100}, {"Speed", 91.5}}) {
    Json record = *std::find_if(channels.begin(), channels.end(), [&](const Json& c) { return c["nm"] == twin; });
    channels.push_back(record);
    values.push_back(value);
    names.push_back(twin + " 2");
  }
  f.set_channels(channels);
  f.set_sample_values(values);
  return f;
}

// The part of an item the window shows: its rect cut by every clipping item above it and by the window.
QRectF seen_part(QQuickItem* item) {
  QRectF r = scene_rect(item);
  for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
    if (up->clip()) r = r.intersected(scene_rect(up));
  }
  return r.intersected(QRectF(QPointF(0, 0), item->window()->size()));
}

bool whole(QQuickItem* item) {
  const QRectF all = scene_rect(item), seen = seen_part(item);
  return !all.isEmpty() && seen.width() >= all.width() - 0.5 && seen.height() >= all.height() - 0.5;
}

// The channels whose rows the window shows whole, name and value, and under none of the dashboard's arrows,
// gear and lock.
std::set<std::string> rows_seen(QQuickWindow* window) {
  std::vector<QRectF> controls;
  for (const char* name : {"nav_left", "nav_right", "lock_combo"}) {
    for (QQuickItem* c : shown_items(window->contentItem(), name)) controls.push_back(scene_rect(c));
  }
  std::set<std::string> seen;
  for (QQuickItem* title : shown_items(window->contentItem(), "raw_item_title")) {
    QQuickItem* row = title->parentItem();
    if (!row || !whole(row)) continue;
    const QRectF at = scene_rect(row);
    if (std::none_of(controls.begin(), controls.end(), [&](const QRectF& c) { return c.intersects(at); })) {
      seen.insert(title->property("text").toString().toStdString());
    }
  }
  return seen;
}

// Whether any flickable of the window is moving.
bool any_moving(QQuickItem* item) {
  if (item->property("moving").toBool()) return true;
  for (QQuickItem* c : item->childItems()) {
    if (any_moving(c)) return true;
  }
  return false;
}

// The Raw Channels page in a window of 800x480 with a logger sending 33 channels: turning the wheel over
// the list brings every channel into view, the twins included, and back up to the first.
TEST(DashboardWiring, EveryRawChannelIsReachedByTheWheelInASmallWindow) {
  std::vector<std::string> names;
  AppFixtureOptions o;
  o.logger.reset();
  o.logger.emplace(many_channels(names));
  o.window_size = QSize(800, 480);
  o.tips_seen = true;
  o.preferences = Json{{"dashboard_preferences", {{"last_dash_screen", "raw_view"}}}};
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  QQuickWindow* window = app.window();
  ASSERT_TRUE(app.frames_until(
      [&] {
        const auto gauges = shown_of<RawChannelsGauge>(window);
        if (gauges.size() != 1 || gauges[0]->elements().size() != 1) return false;
        const RawItemsModel* rows = gauges[0]->elements()[0]->items();
        return rows->rowCount() >= int(names.size()) && !rows->value(rows->rowCount() - 1).isEmpty();
      },
      "the raw channels listed with their values"));
  app.wait_no_popups();
  wait_laid_out(window);
  RawChannelsGauge* gauge = shown_of<RawChannelsGauge>(window).front();
  QQuickItem* list = gauge->elements()[0]->findChild<QQuickItem*>("raw_channels_scroll");
  ASSERT_TRUE(list);
  // Where the user points: the middle of what the window shows of the list.
  const QRectF shown = seen_part(list);
  ASSERT_FALSE(shown.isEmpty());
  const QPointF over = shown.center();

  std::set<std::string> reached = rows_seen(window);
  EXPECT_FALSE(reached.count(names.back())) << "the test needs a list longer than the window shows";
  const auto all_reached = [&] {
    return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return reached.count(n) > 0; });
  };
  for (int notch = 0; notch < 60 && !all_reached(); ++notch) {
    wheel(window, over, false);
    ASSERT_TRUE(app.frames_until([&] { return !any_moving(window->contentItem()); }, "the lists at rest"));
    wait_laid_out(window);
    const auto now = rows_seen(window);
    reached.insert(now.begin(), now.end());
  }
  for (const std::string& name : names) EXPECT_TRUE(reached.count(name)) << name << " never brought into view";
  for (int notch = 0; notch < 60 && !rows_seen(window).count(names.front()); ++notch) {
    wheel(window, over, true);
    ASSERT_TRUE(app.frames_until([&] { return !any_moving(window->contentItem()); }, "the lists at rest"));
    wait_laid_out(window);
  }
  EXPECT_TRUE(rows_seen(window).count(names.front())) << "the first channel out of reach again";
}

// The texts the window shows of every shown item of that name.
std::vector<std::string> texts_shown(QQuickWindow* window, const char* name) {
  std::vector<std::string> texts;
  for (QQuickItem* item : shown_items(window->contentItem(), name)) {
    const std::string text = item->property("text").toString().toStdString();
    if (!text.empty() && whole(item)) texts.push_back(text);
  }
  return texts;
}

// The Lap Timing page with a logger that streams no lap channels: each lap time gauge (the page's and the
// gauge bar's) says "No Data" and nothing more, neither the empty time nor "LapTime" drawn over the words.
TEST(DashboardWiring, ALapTimeGaugeWithoutItsChannelsSaysNoDataAlone) {
  std::vector<std::string> names;
  AppFixture app(AppFixtureOptions::on_lap_timing(many_channels(names)));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  QQuickWindow* window = app.window();
  ASSERT_TRUE(app.frames_until(
      [&] {
        const auto gauges = shown_of<LapTimeGauge>(window);
        return gauges.size() == 2 && std::all_of(gauges.begin(), gauges.end(),
                                                 [](LapTimeGauge* g) { return !g->warning_message().isEmpty(); });
      },
      "the page's and the bar's lap time gauges told of the lap"));
  wait_laid_out(window);
  save_screenshot(window->grabWindow(), "lap_time_no_data");
  EXPECT_EQ(texts_shown(window, "laptime_warning"), std::vector<std::string>(2, "No Data"));
  EXPECT_EQ(texts_shown(window, "laptime_value"), std::vector<std::string>{});
  EXPECT_EQ(texts_shown(window, "laptime_element_title"), std::vector<std::string>{});
}

}  // namespace dashboard_wiring_test

namespace dashboard_wiring_test {

// A Linear gauge chosen in the editor for a cell of the first page's bottom row (at the window's foot): the
// gauge lies within its cell, its bar, value and channel name alike.
TEST(DashboardWiring, ALinearGaugeChosenForABottomCellLiesWithinItWithItsName) {
  AppFixtureOptions options = AppFixtureOptions::with_idle_logger(FakeLogger::on_track());
  options.tips_seen = true;
  options.window_size = QSize(800, 480);
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() != nullptr; }, "a page"));
  auto* page = dynamic_cast<BaseConfigurableAnalysisPage*>(dash->current_screen());
  ASSERT_TRUE(page);
  ASSERT_TRUE(app.wait_no_popups());
  if (page->locked()) {
    ASSERT_TRUE(app.click("lock_button"));
    ASSERT_TRUE(app.frames_until([&] { return !page->locked(); }, "unlocked"));
  }
  // The bottom row's first cell: WaterTemp.
  AnalysisWidget* cell = nullptr;
  for (AnalysisWidget* c : page->cells()) {
    if (!cell || scene_rect(c).bottom() > scene_rect(cell).bottom() ||
        (scene_rect(c).bottom() == scene_rect(cell).bottom() && scene_rect(c).left() < scene_rect(cell).left())) {
      cell = c;
    }
  }
  ASSERT_TRUE(cell);
  ASSERT_TRUE(app.click_item(cell));
  ASSERT_TRUE(app.frames_until([&] { return cell->gear_visible(); }, "the gear"));
  ASSERT_TRUE(app.click_item(cell->findChild<QQuickItem*>("gear_button")));
  ASSERT_TRUE(app.click_text("EDIT"));
  ASSERT_TRUE(app.wait_dialog("Customize Gauge"));
  // The type list turned down by the wheel until "Linear" shows in it.
  QQuickItem* list = app.wait_shown("gauge_type_list");
  ASSERT_TRUE(list);
  const auto linear_shown = [&] {
    QQuickItem* found = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item->isVisible()) return;
      if (item->property("text").toString() == "Linear" && scene_rect(list).contains(scene_center(item))) found = item;
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(list);
    return found;
  };
  for (int notch = 0; notch < 20 && !linear_shown(); ++notch) {
    wheel(app.window(), scene_center(list), false);
    app.frames_until([&] { return !list->property("moving").toBool(); }, "the list at rest");
  }
  ASSERT_TRUE(linear_shown());
  ASSERT_TRUE(app.click_item(linear_shown()));
  ASSERT_TRUE(app.click("dialogButton_SAVE"));
  ASSERT_TRUE(app.wait_no_popups());
  LinearGauge* gauge = nullptr;
  ASSERT_TRUE(app.frames_until([&] { return (gauge = qobject_cast<LinearGauge*>(cell->current_gauge())) != nullptr; },
                               "the linear gauge"));
  ASSERT_TRUE(app.frames_until(
      [&] {
        const auto elements = gauge->elements();
        return !elements.empty() && !elements.front()->value_text().startsWith(LinearGaugeElement::NO_DATA);
      },
      "a value"));
  app.frames(1.0);
  wait_laid_out(app.window());
  save_screenshot(app.window()->grabWindow(), "bottom_cell_linear");
  // What the element draws, in the window: its value and its channel's name, apart, within the cell.
  const LinearGaugeElement* e = gauge->elements().front();
  const QTransform frame = gauge->element_transform(0);
  const auto in_window = [&](const QRectF& box) { return gauge->mapRectToScene(frame.mapRect(box)); };
  const QRectF within = scene_rect(cell).adjusted(-0.5, -0.5, 0.5, 0.5);
  EXPECT_EQ(e->name_text().toStdString(), "WaterTemp");
  const QRectF value = in_window(gauge->value_box(*e)), name = in_window(gauge->name_box(*e));
  EXPECT_TRUE(within.contains(value)) << "the value";
  EXPECT_TRUE(within.contains(name)) << "the name";
  EXPECT_FALSE(value.intersects(name)) << "apart";
  EXPECT_TRUE(within.contains(gauge->mapRectToScene(frame.mapRect(QRectF(0, 0, e->w, e->h))))) << "the bar";
}

}  // namespace dashboard_wiring_test

namespace dashboard_wiring_test {

// The first-use tip of the dashboard is due when a pit-to-car message comes: the message, its text and its
// buttons, lie above the tip, and OK, pressed where the tip lies beneath, answers the message.
TEST(DashboardWiring, ThePitToCarMessageLiesAboveTheDashboardsTip) {
  AppFixtureOptions options;
  options.tips_seen = true;
  options.preferences["help"]["dashboard_gauge_help"] = "True";
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  QQuickItem* tip = app.wait_shown("helpBubble_dashboard_gauge_help");
  ASSERT_TRUE(tip);
  app.logger()->send_line(R"({"alertmessage":{"id":7,"message":"Box this lap","priority":1}})");
  QQuickItem* message = app.wait_shown("alert_message");
  QQuickItem* ok = app.wait_shown("alert_ok");
  ASSERT_TRUE(message && ok);
  QQuickItem* bar = app.shown("alert_bar");
  ASSERT_TRUE(bar);
  app.frames(1.0);
  wait_laid_out(app.window());
  const QImage picture = app.window()->grabWindow();
  save_screenshot(picture, "pit_to_car_over_tip");
  // Where the two lie one over the other, the window shows the message's bar, none of the tip's colour.
  const QRectF both = scene_rect(bar).intersected(scene_rect(tip));
  ASSERT_FALSE(both.isEmpty()) << "the tip lies where the bar is";
  const QColor tip_colour = tip->property("background_color").value<QColor>();
  const double scale = picture.width() / double(app.window()->width());
  int tip_pixels = 0;
  for (int y = int(both.top()) + 1; y < int(both.bottom()); y += 2) {
    for (int x = int(both.left()) + 1; x < int(both.right()); x += 2) {
      const QColor c = picture.pixelColor(QPoint(int(x * scale), int(y * scale)));
      if (std::abs(c.red() - tip_colour.red()) + std::abs(c.green() - tip_colour.green()) +
              std::abs(c.blue() - tip_colour.blue()) < 12) {
        ++tip_pixels;
      }
    }
  }
  EXPECT_EQ(tip_pixels, 0) << "the tip's colour over the message";

  // OK, pressed where the tip lies beneath it, answers the message.
  const QRectF ok_over_tip = scene_rect(ok).intersected(scene_rect(tip));
  ASSERT_FALSE(ok_over_tip.isEmpty());
  FakeLogger& logger = app.logger()->logger();
  mouse_click(app.window(), ok_over_tip.center());
  EXPECT_TRUE(app.frames_until([&] { return logger.count("alertmsgReply") > 0; }, "the message answered"));
}

}  // namespace dashboard_wiring_test

namespace dashboard_wiring_test {

// A value in alert colours its channel's cell; once the channel leaves the logger's list (a configuration
// written that names it otherwise), the cell says "No data" in its look's own colours, though the alert,
// which no value of the channel clears any more, still holds.
TEST(DashboardWiring, ACellWhoseChannelLeftShowsNoDataWithoutTheAlertColour) {
  AppFixtureOptions options = AppFixtureOptions::with_idle_logger(FakeLogger::with_lap_data());
  options.tips_seen = true;
  options.dict_preferences["alerts"]["LapCount"] = Json::parse(R"({"channel": "LapCount", "alert_rules": [
      {"enabled": true, "range_type": ">=", "low_threshold": 0, "high_threshold": null, "activate_sec": 0,
       "deactivate_sec": 0, "alert_actions": [{"color_alertaction": {"color": [1, 0, 0, 1]}}]}]})");
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  const QColor alert(255, 0, 0);
  DigitalGauge* cell = nullptr;
  ASSERT_TRUE(app.frames_until(
      [&] {
        for (DigitalGauge* g : shown_of<DigitalGauge>(app.window())) {
          if (g->channel_name() == "LapCount") cell = g;
        }
        return cell && !cell->elements().empty() && cell->elements().front()->fill_color() == alert &&
               cell->elements().front()->value_text() != DigitalGaugeElement::NO_DATA;
      },
      "the lap count in alert colours"));
  DigitalGaugeElement* element = cell->elements().front();

  app.logger()->logger().change_channels(FakeLogger::default_channels(), {1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200});
  ASSERT_TRUE(app.frames_until(
      [&] {
        element = cell->elements().empty() ? nullptr : cell->elements().front();
        return element && element->value_text() == DigitalGaugeElement::NO_DATA;
      },
      "the lap count's cell without data"));
  ASSERT_TRUE(app.status_requests(2)) << "samples of the other channels went on meanwhile";
  wait_laid_out(app.window());
  save_screenshot(app.window()->grabWindow(), "no_data_without_alert");
  EXPECT_NE(element->fill_color(), alert) << "the alert's colour on a cell showing no value";
  EXPECT_EQ(element->fill_color(), ColorScheme::to_qcolor(element->look.background_color));
}

}  // namespace dashboard_wiring_test
