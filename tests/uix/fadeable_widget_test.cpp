#include "support/frame_clock.h"
#include "uix/fadeable_widget.h"

#include <gtest/gtest.h>

#include <vector>


using namespace velquist;

namespace {

class Fadeable : public ::testing::Test {
 protected:
  // A white glyph at the given alpha, as the icon buttons start.
  void start_at(FadeableWidget& w, double alpha) {
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    w.set_fade_color(c);
  }
  test::ScopedFrameClock clock_;
};

}  // namespace

TEST_F(Fadeable, BrightenReachesFullAlphaInEighteenStepsAndFadesBackAfterFiveSeconds) {
  FadeableWidget w;
  start_at(w, 0.1);
  int changes = 0;
  QObject::connect(&w, &FadeableWidget::fade_colorChanged, [&] { ++changes; });
  w.brighten();
  clock_.advance(0.05 * 17 + 0.001);
  EXPECT_EQ(changes, 17);
  EXPECT_LT(w.fade_color().alphaF(), 0.99);
  clock_.advance(0.05);
  EXPECT_EQ(changes, 18);
  EXPECT_NEAR(w.fade_color().alphaF(), 1.0, 1e-4);
  clock_.advance(4.0);  // t = 4.9: stays bright, no more steps
  EXPECT_EQ(changes, 18);
  EXPECT_EQ(clock_.pending(), 1u) << "only the fade-back waits";
  clock_.advance(0.1);  // t = 5.0: fade() runs; the first step follows 0.05 s later
  EXPECT_FALSE(w.brighten_mode());
  clock_.advance(0.05 * 18 + 0.001);
  EXPECT_NEAR(w.fade_color().alphaF(), 0.1, 1e-4);
  EXPECT_EQ(w.fade_color().rgb(), QColor(Qt::white).rgb()) << "only the alpha moves";
  const int after = changes;
  clock_.advance(10);
  EXPECT_EQ(changes, after);
}

TEST_F(Fadeable, BrightenAgainKeepsTheFirstFadeBackDeadline) {
  FadeableWidget w;
  start_at(w, 0.1);
  w.brighten();
  clock_.advance(3.0);
  w.brighten();
  clock_.advance(2.0 + 0.001);
  EXPECT_FALSE(w.brighten_mode()) << "faded 5 s after the first brighten";
}

TEST_F(Fadeable, PulsingWaitsForTheWidgetToBeEnabled) {
  FadeableWidget w;
  start_at(w, 0.1);
  w.set_disabled(true);
  w.set_pulsing(true);
  clock_.advance(2);
  EXPECT_NEAR(w.fade_color().alphaF(), 0.1, 1e-4);
  w.set_disabled(false);
  clock_.advance(0.5);
  EXPECT_GT(w.fade_color().alphaF(), 0.5);
}

TEST_F(Fadeable, PulsingSwingsBetweenFadedAndBright) {
  FadeableWidget w;
  start_at(w, 0.1);
  std::vector<double> alphas;  // after each step
  w.set_pulsing(true);
  for (int i = 0; i < 40; ++i) {
    clock_.advance(0.05);
    alphas.push_back(w.current_alpha());
  }
  ASSERT_GE(alphas.size(), 40u);
  // Up 18 steps to 1.0; the turn at the top already steps down; the bottom holds one step.
  EXPECT_NEAR(alphas[17], 1.0, 1e-6);
  EXPECT_NEAR(alphas[18], 0.95, 1e-6);
  EXPECT_NEAR(alphas[35], 0.1, 1e-6);
  EXPECT_NEAR(alphas[36], 0.1, 1e-6);
  EXPECT_NEAR(alphas[37], 0.15, 1e-6);
  // Pulsing off: the current swing runs to its end and stops.
  w.set_pulsing(false);
  clock_.advance(5);
  const double last = w.current_alpha();
  EXPECT_TRUE(std::abs(last - 1.0) < 1e-6 || std::abs(last - 0.1) < 1e-6) << last;
}

// A button whose screen is hidden keeps no animation going: a hidden item that changes colour still
// costs the window a frame.
TEST_F(Fadeable, AHiddenWidgetStopsPulsingAndStartsAgainWhenShown) {
  FadeableWidget w;
  start_at(w, 0.1);
  w.set_pulsing(true);
  clock_.advance(0.3);
  w.set_shown(false);
  int changes = 0;
  QObject::connect(&w, &FadeableWidget::fade_colorChanged, [&] { ++changes; });
  clock_.advance(0.05);  // the step already due finds the widget hidden and schedules none
  clock_.advance(10);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(clock_.pending(), 0u) << "nothing armed while hidden";
  w.set_shown(true);
  clock_.advance(0.5);
  EXPECT_GT(changes, 5) << "the pulse starts over";

  // A brighten cut short by hiding runs on to full alpha when shown again.
  FadeableWidget plain;
  start_at(plain, 0.1);
  plain.brighten();
  clock_.advance(0.2);
  plain.set_shown(false);
  clock_.advance(1);
  EXPECT_LT(plain.fade_color().alphaF(), 0.5);
  plain.set_shown(true);
  clock_.advance(1);
  EXPECT_NEAR(plain.fade_color().alphaF(), 1.0, 1e-4);
}
