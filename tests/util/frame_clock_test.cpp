#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/sync.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velquist;

TEST(ManualFrameClock, RunsCallbacksInDeadlineOrder) {
  ManualFrameClock clock;
  std::vector<std::string> order;
  clock.schedule_once([&](double) { order.push_back("b"); }, 0.2);
  clock.schedule_once([&](double) { order.push_back("a"); }, 0.1);
  auto iv = clock.schedule_interval([&](double dt) { order.push_back("i" + std::to_string(int(dt * 10 + 0.5))); }, 0.15);
  auto cancelled = clock.schedule_once([&](double) { order.push_back("x"); }, 0.05);
  cancelled->cancel();
  clock.advance(0.31);
  iv->cancel();
  clock.advance(1);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "i2", "b", "i2"}));
}

TEST(Trigger, RearmKeepsFirstDeadline) {
  ManualFrameClock clock;
  int fired = 0;
  auto t = clock.create_trigger([&](double) { ++fired; }, 1.0);
  t->arm();
  clock.advance(0.6);
  t->arm();  // keeps the deadline at 1.0
  clock.advance(0.5);
  EXPECT_EQ(fired, 1);
  t->arm();
  clock.advance(0.5);
  t->cancel();  // cancel and arm again: the delay counts from now
  t->arm();
  clock.advance(0.9);
  EXPECT_EQ(fired, 1);
  clock.advance(0.1);
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(t->is_armed());
}

TEST(QtFrameClock, PostsFromWorkerThreadsToGuiInOrder) {
  QtFrameClock clock;
  std::vector<int> seen;
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) post_to_gui([&seen, i] { seen.push_back(i); });
  });
  worker.join();
  bool fired = false;
  clock.schedule_once([&](double) { fired = on_gui_thread(); }, 0.01);
  ASSERT_TRUE(test::wait_until([&] { return fired && seen.size() == 5; }, std::chrono::seconds(5), "posted calls"));
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(BlockingQueue, BoundedPutTimesOutAndGetWaits) {
  BlockingQueue<int> q(2);
  EXPECT_TRUE(q.put(1));
  EXPECT_TRUE(q.put(2));
  EXPECT_FALSE(q.put(3, 0.01));
  EXPECT_EQ(q.get(0.01), 1);
  EXPECT_TRUE(q.put(3));
  EXPECT_EQ(q.get(0.01), 2);
  EXPECT_EQ(q.get(0.01), 3);
  EXPECT_FALSE(q.get(0.01).has_value());
  std::thread t([&] { q.put(9); });
  EXPECT_EQ(q.get(5), 9);
  t.join();
}
