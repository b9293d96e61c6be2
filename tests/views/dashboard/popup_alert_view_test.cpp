// The alert bar against fake message sources (the logger link and the cloud link answer true or false;
// the alert engine is a null source that is sent nothing): acknowledgements, the replies of the buttons,
// keys and time-outs, the toasts of refused sends, the bar's size, the alert colours and shapes, and a
// screenshot of a triangle and an octagon alert.
#include "views/dashboard/popup_alert_view.h"

#include "support/comma_locale.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/ui/render.h"
#include "support/temp_settings.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "uix/toast.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QSignalSpy>

#include <cmath>

namespace velquist {
namespace popup_alert_view_test {

// A link that records what it is asked to send and answers as told.
class RecordingSource : public MessageSource {
 public:
  explicit RecordingSource(bool answer = true) : answer(answer) {}
  // The message is recorded before the answer is given, so a refused send still counts in sent.
  bool send_api_msg(const Json& msg) override {
    sent.push_back(msg);
    return answer;
  }
  bool answer;
  std::vector<Json> sent;
};

// The spy keeps its signals, so n counts every toast since the spy was made: a test waiting for
// its second toast passes 2, not 1. Returns false when ten seconds pass without it.
bool toasts_reach(QSignalSpy& toasts, int n) {
  return test::wait_until([&] { return toasts.size() >= n; }, std::chrono::seconds(10), "toast shown");
}

Json ack(long long id) { return {{"alertmsgAck", {{"id", id}}}}; }
// The reply carries no alert id, and its priority stays 1 even for an alert that was added as high
// priority.
Json reply(const char* word) { return {{"alertmsgReply", {{"priority", 1}, {"message", word}}}}; }

std::shared_ptr<PopupAlertAction> popup(std::string message, std::optional<std::string> shape = std::nullopt,
                                        Rgba color = {1, 0, 0, 1}) {
  return std::make_shared<PopupAlertAction>(std::move(message), std::move(shape), color);
}

class AlertBarTest : public ::testing::Test {
 protected:
  // Expected sizes depend on these numbers: 3000 is the widest the bar may get, and the heights
  // 800 and 200 are met in a parent 1000 high.
  void SetUp() override {
    window.resize(3000, 1000);
    parent.setParentItem(window.contentItem());
    parent.setSize({3000, 1000});
    bar = std::make_unique<PopupAlertView>(&parent);
  }
  // The bar is a child of the stack-held parent item but owned by the unique_ptr, so it must go
  // first; a parent destroyed before it would delete it a second time.
  void TearDown() override {
    bar.reset();
  }

  test::ScopedFrameClock clock;
  QQuickWindow window;
  QQuickItem parent;
  std::unique_ptr<PopupAlertView> bar;
};

TEST_F(AlertBarTest, OneAcknowledgementPerLoggerAlertAndNoneForEngineAlerts) {
  RecordingSource logger;
  bar->add_alert("vantri_7", popup("Box this lap"), &logger, false, 7);
  // Same key and id again: the list keeps one entry and no second acknowledgement goes out.
  bar->add_alert("vantri_7", popup("Box this lap"), &logger, false, 7);
  EXPECT_EQ(bar->get_active_alerts().size(), 1u);
  // The acknowledgement leaves inside add_alert, before any clock tick.
  EXPECT_EQ(logger.sent, std::vector<Json>{ack(7)});
  // The engine's popup: nothing is sent, not even when it is answered.
  bar->add_alert("RPM", popup("Shift"), nullptr);
  // A newly added alert becomes the current one only on a tick, and the newest is put in front of
  // the older one.
  clock.tick();
  EXPECT_EQ(bar->current()->key(), "RPM");
  bar->ok_yes_current_alert();
  EXPECT_EQ(logger.sent.size(), 1u);
  EXPECT_EQ(bar->get_active_alerts().size(), 1u);
  // Answering the front alert brings the older one back at once, without another tick.
  EXPECT_EQ(bar->current()->key(), "vantri_7");
}

TEST_F(AlertBarTest, RepliesOfButtonsKeysAndTimeOutAreSentExactly) {
  struct Case {
    const char* message;
    std::function<void(PopupAlertView&, AlertScreen&)> answer;
    std::optional<const char*> word;  // none: the alert stays, nothing is sent
  };
  // The question mark at the end of the message decides the set of answers: with it YES and NO are
  // possible, without it only OK, and both the N key and on_no do nothing.
  const std::vector<Case> cases = {
      {"Pit now?", [](PopupAlertView& b, AlertScreen&) { b.ok_yes_current_alert(); }, "YES"},
      {"Pit now?", [](PopupAlertView& b, AlertScreen&) { b.no_current_alert(); }, "NO"},
      {"Pit now?", [](PopupAlertView& b, AlertScreen&) { b.on_key(Qt::Key_K); }, "YES"},
      {"Pit now?", [](PopupAlertView& b, AlertScreen&) { b.on_key(Qt::Key_N); }, "NO"},
      {"Pit now", [](PopupAlertView&, AlertScreen& s) { s.on_ok_yes(); }, "OK"},
      {"Pit now", [](PopupAlertView& b, AlertScreen&) { b.on_key(Qt::Key_N); }, std::nullopt},
      {"Pit now", [](PopupAlertView&, AlertScreen& s) { s.on_no(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    RecordingSource link;
    auto action = popup(c.message);
    bar->add_alert("vantri_1", action, &link, false, 1);
    clock.tick();
    AlertScreen* screen = bar->current();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->no_shown(), std::string(c.message).back() == '?');
    c.answer(*bar, *screen);
    if (c.word) {
      EXPECT_EQ(link.sent, (std::vector<Json>{ack(1), reply(*c.word)})) << c.message << " " << *c.word;
      EXPECT_TRUE(bar->get_active_alerts().empty());
      // Answering also marks the shared action as squelched, which whoever else holds that action
      // can see.
      EXPECT_TRUE(action->is_squelched);
    } else {
      EXPECT_EQ(link.sent, std::vector<Json>{ack(1)}) << c.message;
      // An ignored answer leaves the alert in the bar, so it is taken out by hand; the next case
      // reuses the key and this link ends with the loop pass.
      bar->remove_alert("vantri_1");
    }
    clock.advance(1);
  }
}

TEST_F(AlertBarTest, APitToCarMessageAnswersNoReplyAfterItsTimeOut) {
  RecordingSource cloud;
  bar->add_alert("vantri_3", popup("Push"), &cloud, true, 3, 60.0);
  // Just short of the 60 s time-out only the acknowledgement has been sent; the next 0.2 s brings
  // the clock to 60.1 and the reply follows.
  clock.advance(59.9);
  EXPECT_EQ(cloud.sent.size(), 1u);
  clock.advance(0.2);
  EXPECT_EQ(cloud.sent, (std::vector<Json>{ack(3), reply("NO REPLY")}));
  EXPECT_TRUE(bar->get_active_alerts().empty());
  clock.advance(1);
  EXPECT_EQ(bar->bar_height(), 0);
}

TEST_F(AlertBarTest, RefusedSendsShowToastsAndTheAlertIsHiddenAllTheSame) {
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  RecordingSource down(false);
  bar->add_alert("vantri_9", popup("Box?"), &down, false, 9);
  clock.tick();
  ASSERT_TRUE(toasts_reach(toasts, 1));
  EXPECT_EQ(toasts.at(0).at(0).toString(), "Error sending alert ack");
  bar->no_current_alert();
  ASSERT_TRUE(toasts_reach(toasts, 2));
  EXPECT_EQ(toasts.at(1).at(0).toString(), "Error sending alert reply");
  // A failed reply is not kept for another try: the alert leaves the list although the link
  // answered false.
  EXPECT_TRUE(bar->get_active_alerts().empty());
}

TEST_F(AlertBarTest, GrowsShrinksAfterTheMinimiseTimeAndHidesWithItsLastAlert) {
  bar->add_alert("A", popup("One"), nullptr);
  clock.advance(0.5);
  EXPECT_DOUBLE_EQ(bar->bar_height(), 800);
  // The clock is now at 6.1 s, just past the 5 s wait plus the 1 s shrink that end at 6.0.
  clock.advance(5.6);  // minimise 5 s after the alert came, over 1 s
  EXPECT_DOUBLE_EQ(bar->bar_height(), 200);
  // Removed just before the next minimise: hidden at 0.
  bar->add_alert("B", popup("Two"), nullptr);
  // B's minimise is due 5 s after it came. Both alerts go at 4.9 s and the clock then runs to 5.4
  // s, past that moment, where the height must be 0 and not the minimised 200.
  clock.advance(4.9);
  bar->remove_alert("A");
  bar->remove_alert("B");
  clock.advance(0.5);
  EXPECT_EQ(bar->bar_height(), 0);
  clock.advance(2);
  EXPECT_EQ(bar->bar_height(), 0);
  EXPECT_EQ(bar->current(), nullptr);
}

// The stored minimise time reads with its point also where the user's locale writes a decimal comma.
TEST_F(AlertBarTest, TheStoredMinimiseTimeReadsUnderADecimalCommaLocale) {
  test::ScopedCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << comma.why_not();
  test::TempSettings temp;
  temp.settings->userPrefs().set_pref(PopupAlertView::PREFS_SECTION, "alerts_minimize_time", "2.5");
  bar->set_settings(temp.settings.get());
  EXPECT_EQ(bar->minimize_time(), 2.5);
  // The settings are local to this test while the bar lives until TearDown, so the bar lets go of
  // them first.
  bar->set_settings(nullptr);
}

TEST_F(AlertBarTest, WidthFollowsTheLongestMessageUpToTheWindow) {
  const double min_width = dp(PopupAlertView::MIN_POPUP_WIDTH_DP);
  EXPECT_EQ(bar->bar_width(), min_width);
  bar->add_alert("long", popup(std::string(20, 'x')), nullptr);
  // Twenty characters take 1200, which is 60 each; at that rate sixty would need 3600 and are cut
  // to the window's 3000. The minimum varies with the screen density, hence the max.
  EXPECT_EQ(bar->bar_width(), std::max(min_width, 1200.0));
  bar->add_alert("longer", popup(std::string(60, 'y')), nullptr);
  EXPECT_EQ(bar->bar_width(), 3000);  // the window's width
  bar->remove_alert("longer");
  // Removing the longest message narrows the bar again immediately, with no tick needed.
  EXPECT_EQ(bar->bar_width(), std::max(min_width, 1200.0));
}

TEST(AlertScreenLook, ColoursFollowTheShapeAndShapesAreCentredFans) {
  test::ScopedFrameClock clock;
  PopupAlertView bar;
  struct Case {
    std::optional<std::string> shape;
    QColor background, shape_color;
    std::size_t vertices;
  };
  // Half brightness halves red, green and blue but sets alpha to 1.0, whatever alpha the alert's
  // colour has.
  const QColor full = QColor::fromRgbF(0.8, 0.4, 0.2, 0.9), half = QColor::fromRgbF(0.4, 0.2, 0.1, 1.0);
  // Only a missing shape gives the full colour to the background. Any shape text, even "none" or
  // the unknown "star", swaps the two colours, though those two draw no vertices.
  for (const Case& c : {Case{std::nullopt, full, half, 0}, Case{"none", half, full, 0}, Case{"triangle", half, full, 3},
                        Case{"octagon", half, full, 8}, Case{"star", half, full, 0}}) {
    AlertScreen screen("k", popup("m", c.shape, {0.8, 0.4, 0.2, 0.9}), nullptr, false, 0, std::nullopt, &bar);
    EXPECT_EQ(screen.background_color(), c.background) << c.shape.value_or("null");
    EXPECT_EQ(screen.shape_color(), c.shape_color) << c.shape.value_or("null");
    // The vertices are computed from the message area, so its size has to be set before they are
    // read.
    screen.set_message_area(400, 100);
    EXPECT_EQ(screen.shape_vertices().size(), c.vertices) << c.shape.value_or("null");
  }
  // The triangle stands on its base, side h; the octagon's sides are 0.9 h / 3.
  const auto tri = popup_alert_shape("triangle", 400, 100);
  // Height of an equilateral triangle with side 100: about 86.6, so centred on 50 its corners lie
  // at y 6.7 and 93.3.
  const double t = 50 * std::sqrt(3.0);
  EXPECT_DOUBLE_EQ(tri[0].x(), 150);
  EXPECT_DOUBLE_EQ(tri[0].y(), 50 - t / 2);
  EXPECT_DOUBLE_EQ(tri[1].x(), 200);
  EXPECT_DOUBLE_EQ(tri[1].y(), 50 + t / 2);
  EXPECT_DOUBLE_EQ(tri[2].x(), 250);
  const auto oct = popup_alert_shape("octagon", 400, 100);
  // The octagon fills a centred square of 0.9 x 100 = 90, from x 155 to 245 and y 5 to 95; its
  // first corner sits a third of that, 30, in from the left.
  EXPECT_DOUBLE_EQ(oct[0].x(), 155 + 30);
  EXPECT_DOUBLE_EQ(oct[0].y(), 5);
  EXPECT_DOUBLE_EQ(oct[3].y(), 95);
  EXPECT_DOUBLE_EQ(oct[5].x(), 245);
}

TEST(AlertScreenLook, HighPriorityMessagesBlinkAndStopWhenLeft) {
  test::ScopedFrameClock clock;
  {
    PopupAlertView bar;
    bar.add_alert("a", popup("Oil"), nullptr, true);
    clock.tick();
    AlertScreen* a = bar.current();
    clock.advance(0.2);
    EXPECT_DOUBLE_EQ(a->message_alpha(), 0.0);
    clock.advance(0.4);
    EXPECT_DOUBLE_EQ(a->message_alpha(), 1.0);
    // The new alert takes the front, and the one it displaces stops blinking at once while staying
    // in the list.
    bar.add_alert("b", popup("Water"), nullptr);
    EXPECT_FALSE(a->blinking());
  }
}

// The alert texts are plain: markup in a message is shown as written.
TEST(AlertBarScreenshot, TriangleAndOctagonAlerts) {
  test::ScopedFrameClock clock;
  {
    test::QmlFixture f(R"(
      import QtQuick
      import Velquist
      Rectangle {
        color: "black"
        Item { x: 0; width: 640; height: 300; PopupAlertView { objectName: "tri"; anchors.bottom: parent.bottom; anchors.horizontalCenter: parent.horizontalCenter } }
        Item { x: 640; width: 640; height: 300; PopupAlertView { objectName: "oct"; anchors.bottom: parent.bottom; anchors.horizontalCenter: parent.horizontalCenter } }
      }
    )",
                       QSize(1280, 300));
    auto* tri = qobject_cast<PopupAlertView*>(test::child(f, "tri"));
    auto* oct = qobject_cast<PopupAlertView*>(test::child(f, "oct"));
    ASSERT_TRUE(tri && oct);
    tri->add_alert("Water", popup("<b>WATER</b>", "triangle", {1, 0.8, 0, 1}), nullptr);
    oct->add_alert("Oil", popup("STOP?", "octagon", {1, 0, 0, 1}), nullptr);
    // One second lets the bar finish growing and stays well before the minimise at 5 s.
    clock.advance(1);
    const QImage image = f.grab("alert_bar_triangle_octagon");
    ASSERT_FALSE(image.isNull());
    // Full-colour shapes low in each message area (below the text), on half-brightness backgrounds.
    auto pixel = [&image](PopupAlertView* bar, double fx, double fy) {
      // Only the upper half of the bar is sampled: fy 0.9 means 45% of the whole bar's height.
      const QPointF p = bar->mapToScene(QPointF(bar->width() * fx, bar->height() / 2 * fy));
      return image.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
    };
    const QColor tri_shape = pixel(tri, 0.5, 0.9), oct_shape = pixel(oct, 0.5, 0.9);
    // The full colour gives red 255 and green 204, the half-bright background only about 128 and
    // 102, so these limits tell shape from background.
    EXPECT_GT(tri_shape.red(), 200);
    EXPECT_GT(tri_shape.green(), 150);
    EXPECT_GT(oct_shape.red(), 200);
    // Low green rules out a white or yellow pixel, which would pass the red check as well.
    EXPECT_LT(oct_shape.green(), 60);
    // This close to the corner the point lies outside the octagon, so it shows the background:
    // half of 255 is about 128.
    const QColor oct_background = pixel(oct, 0.02, 0.05);
    EXPECT_NEAR(oct_background.red(), 128, 3);
    EXPECT_LT(oct_background.green(), 5);
  }
}

}  // namespace popup_alert_view_test
}  // namespace velquist
