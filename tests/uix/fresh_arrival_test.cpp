// What has just appeared takes no press for a reaction time, point by point: a notice that moves or grows
// lets presses through where it only just came, and keeps those on the part the user has seen a while.
#include "support/frame_clock.h"
#include "uix/fresh_arrival.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QRectF>

using namespace velquist;

namespace fresh_arrival_test {

constexpr double REACTION = FreshArrival::REACTION_TIME;

TEST(FreshArrival, WhereItOnlyJustCameIsFreshUntilItHasLainThereTheReactionTime) {
  test::ScopedFrameClock clock;
  FreshArrival arrival;
  const QPointF middle(60, 10), right(110, 10);
  EXPECT_FALSE(arrival.fresh());
  EXPECT_FALSE(arrival.fresh_at(middle)) << "nothing there yet";

  // It appears at [0, 100), then, a moment later, grows to [0, 150) and moves right to [50, 150): the
  // middle has lain under it since it appeared, the right only since it grew.
  arrival.cover(QRectF(0, 0, 100, 20));
  EXPECT_TRUE(arrival.fresh());
  const double moved = REACTION * 0.6;
  clock.advance(moved);
  arrival.cover(QRectF(0, 0, 150, 20));
  arrival.cover(QRectF(50, 0, 100, 20));
  struct Seen {
    double at;  // s after it appeared
    bool middle, right, any;
  };
  for (const Seen s : {Seen{moved, true, true, true}, Seen{REACTION + 0.05, false, true, true},
                       Seen{moved + REACTION + 0.05, false, false, false}}) {
    SCOPED_TRACE(s.at);
    clock.advance(s.at - clock.now());
    EXPECT_EQ(arrival.fresh_at(middle), s.middle);
    EXPECT_EQ(arrival.fresh_at(right), s.right);
    EXPECT_EQ(arrival.fresh(), s.any);
  }

  // Gone, nothing of it is fresh; where it comes again, all of it is, for the reaction time.
  arrival.gone();
  EXPECT_FALSE(arrival.fresh());
  arrival.cover(QRectF(50, 0, 100, 20));
  EXPECT_TRUE(arrival.fresh_at(middle));
  clock.advance(REACTION + 0.05);
  EXPECT_FALSE(arrival.fresh_at(middle));
  EXPECT_FALSE(arrival.fresh());
}

}  // namespace fresh_arrival_test
