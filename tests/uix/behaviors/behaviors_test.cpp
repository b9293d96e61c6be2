// Timing behaviours on the manual frame clock: idle hiding, minimum pressed time, pulses, ripples.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <memory>
#include <stdexcept>

#include "support/frame_clock.h"
#include "uix/behaviors/active_interaction_behavior.h"
#include "uix/behaviors/auto_hide_widget_behavior.h"
#include "uix/behaviors/better_button_behavior.h"
#include "uix/behaviors/fade_in_out_widget_behavior.h"
#include "uix/behaviors/pulse_button_behavior_base.h"
#include "uix/behaviors/ripple_behavior.h"
#include "uix/window_pointer.h"

using namespace velquist;

namespace {

// Fades move once a frame (1/60 s): between frames the opacity may lag by one frame's change of a fade
// out (4 per second).
constexpr double kFrameStep = 4.0 / 60 + 1e-9;

// Shared fixture, aliased below as AutoHide, Pulse and Ripple to group the tests. Time moves only
// through clock_.advance, so no test waits in real time.
class ManualClockTest : public ::testing::Test {
 protected:
  // As a fixture member the clock outlives the locals of the test body, so behaviours are
  // destroyed while it is still in place.
  test::ScopedFrameClock clock_;
};

// A gauge with an option bar (the overlay) holding one option button.
struct Gauge {
  // The items are plain members linked by setParentItem, which sets the visual parent and not
  // QObject ownership, so none is deleted twice. The root is declared first and therefore
  // destroyed last.
  QQuickItem root;
  QQuickItem gauge;
  QQuickItem bar;
  QQuickItem button;
  // The gauge covers x 100 to 300 and y 100 to 200 in the root, which makes (150, 150) an inside
  // point and (10, 10) an outside one. The button gets no parent here because tests differ in when
  // they attach it.
  Gauge() {
    gauge.setParentItem(&root);
    gauge.setPosition({100, 100});
    gauge.setSize({200, 100});
    bar.setParentItem(&gauge);
    bar.setSize({200, 20});
    button.setSize({20, 20});
  }
};

}  // namespace

using AutoHide = ManualClockTest;

TEST_F(AutoHide, UntouchedWidgetTurnsInactiveAfterTwoSecondsAndStaysHidden) {
  Gauge g;
  AutoHideWidgetBehavior hide;
  hide.attach(&g.gauge);
  hide._set_parent_widget_to_fade(&g.button);
  g.button.setParentItem(&g.bar);  // the parent is taken once it is given
  EXPECT_EQ(hide.target_widget_to_fade(), &g.bar);
  EXPECT_DOUBLE_EQ(g.bar.opacity(), 0.0);
  // The value has three states: invalid before anything is known, true after an interaction, false
  // once the idle time has run out. Checking toBool alone would not tell invalid from false.
  EXPECT_FALSE(hide.active_interaction().isValid());
  clock_.advance(1.99);
  EXPECT_FALSE(hide.active_interaction().isValid());
  // This brings the total to 2.01 s, just past the two second limit that 1.99 s had not reached.
  clock_.advance(0.02);
  ASSERT_TRUE(hide.active_interaction().isValid());
  EXPECT_FALSE(hide.active_interaction().toBool());
  clock_.advance(1.0);
  EXPECT_DOUBLE_EQ(g.bar.opacity(), 0.0);
}

TEST_F(AutoHide, PointerMovesKeepTheOverlayUpUntilTwoSecondsAfterTheLast) {
  Gauge g;
  g.button.setParentItem(&g.bar);
  AutoHideWidgetBehavior hide;
  hide.attach(&g.gauge);
  hide._set_parent_widget_to_fade(&g.button);
  const QPointF inside(150, 150), outside(10, 10);
  hide.on_pointer(PointerKind::Move, inside);
  EXPECT_TRUE(hide.active_interaction().toBool());
  clock_.advance(0.05);
  EXPECT_NEAR(g.bar.opacity(), 0.5, 1e-6) << "fading in linearly over 0.1 s";
  clock_.advance(0.05);
  EXPECT_DOUBLE_EQ(g.bar.opacity(), 1.0);
  // The moves come 1 s apart over 5 s, so the overlay stays up only if each one restarts the two
  // second countdown.
  for (int i = 0; i < 5; ++i) {
    clock_.advance(1.0);
    hide.on_pointer(PointerKind::Move, inside);
  }
  hide.on_pointer(PointerKind::Move, outside);  // not an interaction
  // Counted from the last inside move. Had the outside move restarted the countdown, the value
  // would still be true after the next advance.
  clock_.advance(1.99);
  EXPECT_DOUBLE_EQ(g.bar.opacity(), 1.0);
  EXPECT_TRUE(hide.active_interaction().toBool());
  // The first 0.01 s completes the two seconds and the other 0.125 s is half of the 0.25 s fade,
  // hence about 0.5, give or take one frame's change.
  clock_.advance(0.01 + 0.125);
  EXPECT_FALSE(hide.active_interaction().toBool());
  EXPECT_NEAR(g.bar.opacity(), 0.5, kFrameStep) << "fading out over 0.25 s";
  clock_.advance(0.125);
  EXPECT_DOUBLE_EQ(g.bar.opacity(), 0.0);
}

TEST_F(AutoHide, TouchDownInsideCountsAndAFadeTakesOverFromTheCurrentOpacity) {
  Gauge g;
  g.button.setParentItem(&g.bar);
  AutoHideWidgetBehavior hide;
  hide.attach(&g.gauge);
  hide._set_parent_widget_to_fade(&g.button);
  hide.on_pointer(PointerKind::Down, {150, 150});
  clock_.advance(0.05);
  hide.start_fade_out();  // the opposite fade starts at 0.5
  // The new fade spreads the remaining 0.5 over its full 0.25 s, so halfway through it stands at
  // 0.25. A fade restarted from 1.0 would stand at 0.5 here.
  clock_.advance(0.125);
  EXPECT_NEAR(g.bar.opacity(), 0.25, kFrameStep);
}

TEST_F(AutoHide, MovesWithoutAParentAndAfterDisablingAreIgnored) {
  QQuickItem lonely;
  lonely.setSize({100, 100});
  ActiveInteractionBehavior b;
  b.attach(&lonely);
  // The point lies within the item's 100 by 100 area, so the missing parent is what makes the move
  // ignored, not its position.
  b.on_pointer(PointerKind::Move, {50, 50});
  EXPECT_FALSE(b.active_interaction().isValid());

  Gauge g;
  ActiveInteractionBehavior tracked;
  tracked.attach(&g.gauge);
  tracked.disable_interaction_behavior();
  tracked.on_pointer(PointerKind::Move, {150, 150});
  EXPECT_FALSE(tracked.active_interaction().isValid());
}

TEST_F(AutoHide, OnlyWidgetsCanCarryTheBehaviour) {
  QObject not_a_widget;
  ActiveInteractionBehavior b;
  // The message text is part of what is checked, which EXPECT_THROW cannot do, so the exception is
  // caught by hand.
  try {
    b.attach(&not_a_widget);
    FAIL() << "expected invalid_argument";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Expected instance of EventDispatcher, got QObject instead.");
  }
  FadeInOutWidgetBehavior f;
  EXPECT_THROW(f.attach(&not_a_widget), std::invalid_argument);
  f.start_fade_in();  // no target: nothing happens
  clock_.advance(1);
}

using Pulse = ManualClockTest;

TEST_F(Pulse, QuickTapPressesAtOnceShrinksAndReleasesAfterThePulse) {
  PulseButtonBehaviorBase b;
  int presses = 0, releases = 0;
  double release_at = -1;
  QObject::connect(&b, &BetterButtonBehavior::press, [&] { ++presses; });
  QObject::connect(&b, &BetterButtonBehavior::release, [&] {
    ++releases;
    // Reading the clock inside the slot records when the release fired within an advance, not when
    // that advance ended (0.21 s).
    release_at = clock_.now();
  });
  EXPECT_TRUE(b.touch_down(true));
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(b.state(), "down");
  clock_.advance(0.05);
  EXPECT_TRUE(b.touch_up(true));
  EXPECT_EQ(releases, 0) << "released before the minimum pressed time";
  clock_.advance(0.025);
  EXPECT_NEAR(b.scale(), 0.25, 1e-9);
  clock_.advance(0.075);
  EXPECT_NEAR(b.scale(), 1.0, 1e-9);
  EXPECT_EQ(releases, 0);
  clock_.advance(0.06);
  EXPECT_EQ(releases, 1);
  EXPECT_NEAR(release_at, 0.2, 1e-9);
  EXPECT_EQ(b.state(), "normal");
}

TEST_F(Pulse, ReleaseOutsideAndCancelledReleaseDispatchNothing) {
  PulseButtonBehaviorBase b;
  int releases = 0;
  QObject::connect(&b, &BetterButtonBehavior::release, [&] { ++releases; });
  b.touch_down(true);
  EXPECT_FALSE(b.touch_up(false));
  // Lifting outside resets the state at once, without waiting for the minimum pressed time, and
  // leaves no release to arrive later.
  EXPECT_EQ(b.state(), "normal");
  clock_.advance(1);
  EXPECT_EQ(releases, 0);

  b.touch_down(true);
  b.touch_up(true);
  // The finger lifted right after the press, so the release is waiting on the clock; cancel_event
  // has to drop it and also restore the normal state.
  EXPECT_TRUE(b.release_pending());
  b.cancel_event();
  clock_.advance(1);
  EXPECT_EQ(releases, 0);
  EXPECT_EQ(b.state(), "normal");

  b.set_always_release(true);
  b.touch_down(true);
  clock_.advance(0.5);
  EXPECT_TRUE(b.touch_up(false));
  // A count of exactly one also confirms that neither of the two earlier touches released late.
  EXPECT_EQ(releases, 1) << "held long enough: released at once";
}

TEST_F(Pulse, TouchSwitchGrabsOrIgnoresTouchesInside) {
  struct Case {
    const char* behavior;
    bool inside;
    bool handled;
    bool pressed;
  };
  // Handled and pressed are separate results: "grab" consumes an inside touch without pressing,
  // while "ignore" does neither. An unknown word such as "bogus" acts like "ignore".
  const Case cases[] = {
      {"process", true, true, true}, {"grab", true, true, false},   {"ignore", true, false, false},
      {"bogus", true, false, false}, {"grab", false, false, false}, {"ignore", false, false, false},
  };
  for (const auto& c : cases) {
    // A new button for each row, since a touch still held from the "process" row would make the
    // next touch down fail for another reason.
    PulseButtonBehaviorBase b;
    int presses = 0;
    QObject::connect(&b, &BetterButtonBehavior::press, [&] { ++presses; });
    b.set_touch_behavior(c.behavior);
    EXPECT_EQ(b.touch_down(c.inside), c.handled) << c.behavior << " inside " << c.inside;
    EXPECT_EQ(presses, c.pressed ? 1 : 0) << c.behavior;
  }
  // The switch lets outside touches through, so the false results for them above come from the
  // button's own inside test.
  EXPECT_EQ(touch_decision("grab", false), TouchDecision::Process) << "outside is always handled normally";
}

TEST_F(Pulse, PlainButtonRecordsOneTouchAtATime) {
  BetterButtonBehavior b;
  // With no minimum pressed time the release fires inside touch_up, so this test never advances
  // the clock.
  b.set_min_state_time(0);
  int releases = 0;
  QObject::connect(&b, &BetterButtonBehavior::release, [&] { ++releases; });
  EXPECT_FALSE(b.touch_down(false));
  EXPECT_TRUE(b.touch_down(true));
  EXPECT_FALSE(b.touch_down(true)) << "a second touch while pressed";
  // The refused second touch leaves the first one held: its move and its release are still
  // handled, and a further touch_up finds nothing to end.
  EXPECT_TRUE(b.touch_move());
  EXPECT_TRUE(b.touch_up(true));
  EXPECT_EQ(releases, 1);
  EXPECT_FALSE(b.touch_up(true));
}

using Ripple = ManualClockTest;

TEST_F(Ripple, GrowsFromTheDefaultRadiusThenFadesOut) {
  RippleBehavior r;
  // Properties are set by string name, and Qt turns a name the class does not declare into a
  // dynamic property without a compile error, so these must match the class exactly.
  r.setProperty("ripple_scale", 1.0);
  r.setProperty("ripple_fade_from_alpha", 0.3);
  r.setProperty("ripple_fade_to_alpha", 0.5);
  r.setProperty("ripple_duration_in", 0.3);
  r.setProperty("ripple_duration_out", 0.5);
  r.setProperty("fade_when_grown", true);
  r.ripple_show(20, 20, 40, 40);
  EXPECT_TRUE(r.active());
  EXPECT_DOUBLE_EQ(r.ripple_rad(), 10);
  EXPECT_DOUBLE_EQ(r.ripple_alpha(), 0.3);
  // At the end of the 0.3 s growth the radius has gone from 10 to 40 and the alpha from 0.3 to
  // 0.5.
  clock_.advance(0.3);
  EXPECT_NEAR(r.ripple_rad(), 40, 1e-9);
  EXPECT_NEAR(r.ripple_alpha(), 0.5, 1e-9);
  // With fade_when_grown set, the fade starts by itself after the growth. Halfway through, only
  // bounds are checked, so the test does not fix the shape of the curve; at 0.8 s in total the
  // ripple is inactive.
  clock_.advance(0.25);
  EXPECT_GT(r.ripple_alpha(), 0);
  EXPECT_LT(r.ripple_alpha(), 0.5);
  clock_.advance(0.25);
  EXPECT_FALSE(r.active());
  EXPECT_DOUBLE_EQ(r.ripple_alpha(), 0);
}

TEST(WindowPointerSubscription, EndsWithItsHandle) {
  // The hub needs a window only to be found; subscriptions are plain handles.
  QQuickItem item;
  int calls = 0;
  {
    // The lambda holds calls by reference, so the counter is declared outside the inner scope and
    // outlives the follower.
    ItemPointerFollower follower(&item, [&](PointerKind, QPointF) { ++calls; });
    EXPECT_FALSE(follower.subscribed()) << "no window yet";
  }
  EXPECT_EQ(calls, 0);
}
