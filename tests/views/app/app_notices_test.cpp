// What the program says reaches the assembled window: the short notices (toasts) drawn over everything yet
// clear of the dialogs' buttons, one after another, each for its time, including one raised before the
// window existed; and what the gauges say while they have no data.
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/ui/toasts_shown.h"

#include "uix/toast.h"
#include "util/json.h"
#include "views/app/velquist_app.h"
#include "widgets/analysis/analysis_widget.h"
#include "widgets/gauges/linear_gauge.h"
#include "widgets/gauges/track_map_gauge.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_notices_test {

// The toast shows that text: its text item is shown in full (no fade-in that a busy window would hold
// back), inside the window.
bool toast_shows(AppFixture& app, const QString& text) {
  QQuickItem* label = app.shown("toast_text");
  if (!label || label->property("text").toString() != text) return false;
  double opacity = 1;
  for (QQuickItem* up = label; up; up = up->parentItem()) opacity *= up->opacity();
  const QRectF where = label->mapRectToScene(label->boundingRect());
  return opacity == 1 && where.width() > 0 && QRectF(QPointF(0, 0), app.window()->size()).contains(where);
}

// The window's picture at a point of the toast's box beside its text.
QColor drawn_toast_colour(AppFixture& app) {
  QQuickItem* box = app.shown("toast");
  if (!box) return {};
  const QRectF where = box->mapRectToScene(box->boundingRect());
  const QImage picture = app.window()->grabWindow();
  save_screenshot(picture, "toast");
  const double scale = picture.width() / double(app.window()->width());
  return picture.pixelColor(QPointF(where.left() + 8, where.center().y()).toPoint() * scale);
}

// The toast's box: #303030 at 7/8 over the dark ground.
bool is_toast_colour(const QColor& c) {
  return c.isValid() && std::abs(c.red() - 0x2d) <= 10 && c.red() == c.green() && c.green() == c.blue();
}

TEST(AppNotices, ToastsAreDrawnOneAfterAnotherEachForItsTime) {
  AppFixture app;
  // Raised before the application and its window exist: kept until the window can show it. Once shown it is
  // kept as a user's tap keeps it, so however many frames the start takes before it returns (the logger
  // found, its configuration read), the notice is still there to be looked at.
  toast(QStringLiteral("Raised before the window"));
  QObject keeper;
  QObject::connect(Toast::instance(), &Toast::changed, &keeper, [] {
    Toast* t = Toast::instance();
    if (t->showing() && !t->kept() && t->text() == QStringLiteral("Raised before the window")) t->tap();
  });
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.frames_until([&] { return toast_shows(app, "Raised before the window"); }, "the early toast"));
  EXPECT_TRUE(is_toast_colour(drawn_toast_colour(app)));
  QObject::disconnect(Toast::instance(), &Toast::changed, &keeper, nullptr);
  Toast::instance()->tap();
  ASSERT_TRUE(app.gone("toast_text"));
  app.frames(Toast::GAP);

  // From the application's own wiring, as the recorder's start and a failed read raise them: what the
  // window shows, frame by frame, until the second is there.
  app.app()._on_session_recording(true);
  app.app().toast("Error reading configuration. Check your connection");
  const QString first = "Session recording started", second = "Error reading configuration. Check your connection";
  std::vector<std::pair<double, QString>> seen;
  ASSERT_TRUE(app.frames_until(
      [&] {
        QString now;
        for (const QString& text : {first, second}) {
          if (toast_shows(app, text)) now = text;
        }
        seen.emplace_back(app.clock().now(), now);
        return now == second;
      },
      "the second toast"));
  auto first_seen = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.second == first; });
  ASSERT_NE(first_seen, seen.end()) << "the first was never shown";
  EXPECT_LE(first_seen - seen.begin(), 2) << "within a few frames";
  const double shown_at = first_seen->first, second_at = seen.back().first;
  const double first_time = Toast::duration_for(first), second_time = Toast::duration_for(second);
  // The first stays for its time, untouched by the second, which follows once it has gone.
  for (auto it = first_seen; it != seen.end() && it->first < shown_at + first_time - AppFixture::FRAME / 2; ++it) {
    EXPECT_EQ(it->second, first) << "at " << it->first - shown_at << " s";
  }
  EXPECT_GE(second_at - shown_at, first_time);
  EXPECT_LE(second_at - shown_at, first_time + Toast::GAP + 3 * AppFixture::FRAME);
  // And goes after its time.
  ASSERT_TRUE(app.frames_until([&] { return !Toast::instance()->showing(); }, "the second toast's time over"));
  EXPECT_GE(app.clock().now() - second_at, second_time - AppFixture::FRAME);
  EXPECT_LE(app.clock().now() - second_at, second_time + 2 * AppFixture::FRAME);
  ASSERT_TRUE(app.gone("toast_text"));

  // A recording that stops before its start was shown: only its stop is shown, which is true then.
  app.frames(Toast::GAP);
  app.app().toast("Session deleted");
  app.app()._on_session_recording(true);
  app.app()._on_session_recording(false);
  app.app()._on_session_stored();
  std::vector<QString> drawn;
  ASSERT_TRUE(app.frames_until(
      [&] {
        for (const QString& text : {QString("Session deleted"), first, QString("Session recording stopped")}) {
          if (toast_shows(app, text) && (drawn.empty() || drawn.back() != text)) drawn.push_back(text);
        }
        return !Toast::instance()->showing() && Toast::instance()->waiting().empty() && !drawn.empty() &&
               drawn.back() == "Session recording stopped";
      },
      "the notices over"));
  EXPECT_EQ(drawn, (std::vector<QString>{"Session deleted", "Session recording stopped"}));
}

// A notice raised while a dialog is open is drawn above the popup layer, over the dialog's dimmed ground,
// where the user looks; the same notice twice in a row is shown once.
TEST(AppNotices, AToastIsDrawnOverAnOpenDialog) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  app.app().ok_popup("Warning", "Command failed. Ensure you have selected a correct serial port");
  ASSERT_TRUE(app.wait_dialog("Warning"));
  app.app().toast("Error reading configuration. Check your connection");
  app.app().toast("Error reading configuration. Check your connection");
  ASSERT_TRUE(app.frames_until([&] { return toast_shows(app, "Error reading configuration. Check your connection"); },
                               "the toast"));
  EXPECT_TRUE(is_toast_colour(drawn_toast_colour(app)));
  // Drawn after the window's popup layer: its overlay is that layer's sibling, above it.
  QQuickItem* overlay = app.shown("toast_overlay");
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->parentItem(), app.window()->contentItem());
  int popup_layers = 0;
  for (QQuickItem* sibling : app.window()->contentItem()->childItems()) {
    if (!sibling->inherits("QQuickOverlay")) continue;
    ++popup_layers;
    EXPECT_GT(overlay->z(), sibling->z());
  }
  EXPECT_EQ(popup_layers, 1);
  EXPECT_EQ(app.popups(), std::vector<std::string>{"Warning"}) << "the toast is no popup";
  ASSERT_TRUE(app.frames_until([&] { return !Toast::instance()->showing(); }, "the toast's time over"));
  EXPECT_TRUE(Toast::instance()->waiting().empty()) << "said once";
}

// The frame of the dialog that shows the item (the dialog's item on the window's popup layer), in the window.
QRectF dialog_frame(QQuickItem* inside) {
  for (QQuickItem* up = inside; up && up->parentItem(); up = up->parentItem()) {
    if (up->parentItem()->inherits("QQuickOverlay")) return scene_rect(up);
  }
  return {};
}

// A notice raised while the session manager is open lies clear of it where the window leaves room (below it
// at 1280x720), and one press on CLOSE closes the dialog. Where the dialog fills the window's height there is
// no such room: the notice lies over the dialog's foot, a press on it there is the notice's, never that of the
// CLOSE it hides, and one press on the part of CLOSE left in view closes the dialog. A tap on the notice keeps
// it; the press on CLOSE, the user's next, lets it go.
TEST(AppNotices, ANoticeLeavesTheSessionDialogsCloseToOnePress) {
  struct Case {
    QSize window;
    bool room;  // a place clear of the dialog
  };
  for (const Case c : {Case{{1280, 720}, true}, Case{{1024, 576}, false}}) {
    SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()));
    AppFixtureOptions options;
    options.logger.reset();
    options.logger_connects = false;
    options.tips_seen = true;
    options.window_size = c.window;
    AppFixture app(std::move(options));
    ASSERT_TRUE(app.start());
    // No session chosen yet: the screen opens the session manager by itself.
    ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
    QQuickItem* manager = app.wait_shown("session_manager");
    QQuickItem* close = app.wait_shown("dialogButton_CLOSE");
    ASSERT_TRUE(manager && close);
    // A notice as wide as the window lets it be: the serial port's permission hint.
    const QString text =
        "No permission for /dev/ttyACM0: join the group dialout, which owns the port (sudo usermod -aG dialout driver), "
        "then log in again";
    app.app().toast(text.toStdString());
    ASSERT_TRUE(app.frames_until([&] { return toast_shows(app, text); }, "the notice"));
    wait_laid_out(app.window());
    save_screenshot(app.window()->grabWindow(), QString("notice_over_session_dialog_%1").arg(c.window.width()));
    const QRectF notice = scene_rect(app.shown("toast"));
    const QRectF dialog = dialog_frame(manager);
    ASSERT_FALSE(dialog.isEmpty());
    QPointF press = scene_center(close), tap = notice.center();
    if (c.room) {
      EXPECT_FALSE(notice.intersects(dialog)) << "the notice lies clear of the dialog";
    } else {
      // Tapped where the notice lies over CLOSE; pressed below it, on what is left of CLOSE in view.
      const QRectF button = scene_rect(close), over = notice.intersected(button);
      ASSERT_FALSE(over.isEmpty()) << "the notice lies over CLOSE";
      ASSERT_LT(notice.bottom() + 2, button.bottom()) << "a part of CLOSE in view";
      tap = over.center();
      press = QPointF(button.center().x(), (notice.bottom() + button.bottom()) / 2);
    }
    // A tap keeps it, once the notice has been seen.
    QQuickItem* overlay = app.shown("toast_overlay");
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(app.frames_until([&] { return !overlay->property("appearing").toBool(); }, "the notice seen"));
    QSignalSpy closing(close, SIGNAL(clicked()));
    mouse_click(app.window(), tap);
    EXPECT_TRUE(Toast::instance()->kept());
    EXPECT_EQ(closing.count(), 0) << "CLOSE is pressed only where it is seen";
    mouse_click(app.window(), press);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(app.gone("session_manager")) << "one press closed the dialog";
    EXPECT_FALSE(Toast::instance()->kept()) << "kept until the user pressed something else";
    EXPECT_FALSE(Toast::instance()->showing());
    Toast::instance()->reset();
  }
}

// A long notice stays long enough to read (the 21 words of the serial port's permission hint some twice
// the time of a short one), and a tap on it keeps it on the window until a second tap.
TEST(AppNotices, ALongNoticeStaysLongerAndATapKeepsIt) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  const QString hint =
      "No permission for /dev/ttyACM0: join the group dialout, which owns the port (sudo usermod -aG dialout driver), "
      "then log in again";
  app.app().toast(hint.toStdString());
  ASSERT_TRUE(app.frames_until([&] { return toast_shows(app, hint); }, "the hint"));
  const double shown_at = app.clock().now();
  // Its time is the notice's own; the window draws the fade-out at its next frame, in real time.
  ASSERT_TRUE(app.frames_until([&] { return !Toast::instance()->showing(); }, "the hint's time over"));
  EXPECT_GE(app.clock().now() - shown_at, 2 * Toast::MIN_DURATION - 0.5);
  EXPECT_LE(app.clock().now() - shown_at, Toast::MAX_DURATION);
  ASSERT_TRUE(app.gone("toast_text"));

  app.app().toast("Session recording stopped");
  ASSERT_TRUE(app.frames_until([&] { return toast_shows(app, "Session recording stopped"); }, "the notice"));
  ASSERT_TRUE(app.click_item(app.shown("toast")));
  app.frames(Toast::MAX_DURATION + 1);
  EXPECT_TRUE(toast_shows(app, "Session recording stopped")) << "kept by the tap";
  ASSERT_TRUE(app.click_item(app.shown("toast")));
  EXPECT_TRUE(app.gone("toast_text")) << "let go by the second";
}

// Before any logger answers, the gauges say what they wait for (and the log warns of none of it): a linear
// gauge names its channel beside its "No data" (the legacy look too), the lap delta says "No Data" alone,
// without a +0.0 delta nobody measured under it; on the analysis screen's default page the track map,
// which needs no channel chosen, shows no hint that one is missing.
TEST(AppNotices, GaugesWithoutDataSayWhatTheyWaitFor) {
  auto frame = [](double y, Json config) {
    return Json{{"center_x", 0.5}, {"center_y", y}, {"size_hint_x", 0.9}, {"size_hint_y", 0.3}, {"config", std::move(config)}};
  };
  const Json water = {{"channel", "WaterTemp"}};
  AppFixtureOptions options;
  options.logger.reset();
  options.logger_connects = false;
  options.tips_seen = true;
  options.dict_preferences["dashboard"]["zz_waiting"] = Json{
      {"dash_type", "freeform"},
      {"dash_name", "Waiting"},
      {"locked", true},
      {"gauges",
       {frame(0.2, {{"Gauge Type", {{"gauge", "Bargraph"}}}, {"Channel", water}}),
        frame(0.5, {{"Gauge Type", {{"gauge", "Bargraph"}}},
                    {"Channel", water},
                    {"Settings", {{"visual_settings", {{"show_central_channel_name", true}, {"background_color", {0.2, 0.2, 0.2, 1}}}}}}}),
        frame(0.8, {{"Gauge Type", {{"gauge", "Time Delta"}}}})}}};
  options.preferences["dashboard_preferences"]["last_dash_screen"] = "zz_waiting";
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  ASSERT_TRUE(app.wait_shown("timedelta_warning"));
  app.frames(1.0);
  save_screenshot(app.window()->grabWindow(), "gauges_waiting_dashboard");

  const auto linear = shown_of<LinearGauge>(app.window());
  ASSERT_EQ(linear.size(), 2u);
  std::vector<std::pair<QString, QString>> texts;  // value, name as each gauge draws them
  for (LinearGauge* g : linear) texts.emplace_back(g->elements()[0]->value_text(), g->elements()[0]->name_text());
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::pair<QString, QString>>{{"No data", "WaterTemp"}, {"No data", "WaterTemp"}}));

  EXPECT_EQ(app.shown("timedelta_warning")->property("text").toString(), "No Data");
  EXPECT_FALSE(app.shown("timedelta_value")) << "no +0.0 under the warning";
  // Without a logger the gauges' channels are missing as expected: nothing the log warns of.
  for (const std::string& line : app.log().texts(spdlog::level::warn)) {
    EXPECT_EQ(line.find("not found for source_ref"), std::string::npos) << line;
  }

  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  // The page's third row, a scroll away below the charts.
  std::vector<AnalysisWidget*> maps;
  std::function<void(QQuickItem*)> find_maps = [&](QQuickItem* item) {
    if (!item->isVisible()) return;
    if (auto* cell = qobject_cast<AnalysisWidget*>(item); cell && qobject_cast<TrackMapGauge*>(cell->current_gauge())) {
      maps.push_back(cell);
    }
    for (QQuickItem* child : item->childItems()) find_maps(child);
  };
  ASSERT_TRUE(app.frames_until(
      [&] {
        maps.clear();
        find_maps(app.window()->contentItem());
        return !maps.empty();
      },
      "the default page's track map"));
  for (AnalysisWidget* cell : maps) EXPECT_FALSE(cell->needs_channel());
  EXPECT_FALSE(app.shown("no_channel_hint"));
}

}  // namespace app_notices_test

namespace app_notices_test {

// Entering the analysis screen with laps chosen: its charts each tell their axis mode, and the user sees
// "Time" once, not once per chart. The axis toggled twice, the notice says the mode the charts now have,
// with no stale "Distance" left waiting behind it.
TEST(AppNotices, TheChartsAxisModeIsToldOnceAndAsItIsNow) {
  AppFixtureOptions options;
  options.logger.reset();
  options.logger_connects = false;
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  app.import_session(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Session A", Json::array({1, 2}));
  ASSERT_TRUE(app.frames_until([&] { return !Toast::instance()->showing() && Toast::instance()->waiting().empty(); },
                               "the start's notices over"));
  ToastsShown toasts;
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  // The axis notices the window draws, as they change (the page's name comes too).
  QStringList drawn;
  auto watch = [&] {
    const QString now = toast_shows(app, Toast::instance()->text()) ? Toast::instance()->text() : QString();
    if ((now == "Time" || now == "Distance") && (drawn.empty() || drawn.back() != now)) drawn.push_back(now);
  };
  ASSERT_TRUE(app.frames_until(
      [&] {
        watch();
        return toasts.count("Time") >= 2 && !Toast::instance()->showing() && Toast::instance()->waiting().empty();
      },
      "the charts told their mode"))
      << toasts.join("\n").toStdString();
  EXPECT_EQ(drawn.join(", ").toStdString(), "Time");

  ASSERT_TRUE(app.click("chart_mode_toggle"));
  ASSERT_TRUE(app.frames_until([&] { return toast_shows(app, "Distance"); }, "the first toggle told"));
  const int times = toasts.count("Time");
  ASSERT_TRUE(app.click("chart_mode_toggle"));
  ASSERT_TRUE(app.frames_until([&] { return toasts.count("Time") > times; }, "the second toggle told"));
  // At once, in place of the word before.
  app.frames(3 * AppFixture::FRAME);
  EXPECT_TRUE(toast_shows(app, "Time")) << toasts.join("\n").toStdString();
  EXPECT_TRUE(Toast::instance()->waiting().empty()) << toasts.join("\n").toStdString();
}

}  // namespace app_notices_test
