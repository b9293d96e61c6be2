/*
 * Checks the state shared between the thread that evaluates alerts and the one that draws them.
 * Each channel has a stack of colour actions, of which the latest one still active shows, and at
 * most one popup. Both are cleared by object identity, so an action can take back only what it
 * raised itself. The last test runs a writer and a reader side by side.
 */
#include "alerts/dashboard_state.h"

#include <gtest/gtest.h>

#include <thread>

namespace velquist {
namespace dashboard_state_test {

TEST(DashboardState, ColourStackByIdentity) {
  // Two actions with equal colours are still two entries.
  auto red1 = std::make_shared<ColorAlertAction>(Rgba{1, 0, 0, 1});
  auto red2 = std::make_shared<ColorAlertAction>(Rgba{1, 0, 0, 1});
  auto blue = std::make_shared<ColorAlertAction>(Rgba{0, 0, 1, 1});
  enum Op { SET, CLEAR };
  struct Step {
    Op op;
    std::shared_ptr<ColorAlertAction> action;
    std::shared_ptr<ColorAlertAction> top;  // expected get_gauge_color afterwards
  };
  // The steps build on each other within one state. After red1 and red2 are set, clearing red2
  // uncovers red1; a comparison by colour could not tell the two apart. Later red1 goes from
  // beneath blue without changing what shows.
  const Step steps[] = {
      {CLEAR, red1, nullptr},  // never set: nothing
      {SET, red1, red1},
      {SET, red2, red2},       // the one activated last shows
      {CLEAR, red2, red1},     // the earlier one again
      {CLEAR, red2, red1},     // cleared twice: nothing changes
      {SET, blue, blue},
      {CLEAR, red1, blue},     // from below the top
      {CLEAR, blue, nullptr},  // both cleared: none
  };
  DashboardState state;
  EXPECT_EQ(state.get_gauge_color("RPM"), nullptr) << "a channel that never had an alert";
  int n = 0;
  for (const auto& s : steps) {
    if (s.op == SET) state.set_channel_color("RPM", s.action);
    else state.clear_channel_color("RPM", s.action);
    EXPECT_EQ(state.get_gauge_color("RPM"), s.top) << "step " << n++;
  }
  EXPECT_EQ(state.get_gauge_color("Speed"), nullptr) << "channels keep their own stacks";
}

TEST(DashboardState, OnePopupPerChannelClearedOnlyByItself) {
  auto first = std::make_shared<PopupAlertAction>("Oil pressure");
  // The same text as the first, so only the identity of the object can tell them apart when
  // clearing.
  auto second = std::make_shared<PopupAlertAction>("Oil pressure");
  DashboardState state;
  state.set_popupalert("OilPress", first);
  state.set_popupalert("Water", std::make_shared<PopupAlertAction>("Hot"));
  state.set_popupalert("OilPress", second);  // replaces, keeps its place
  // Taken before the clears below, so that its size can later prove it independent of the state.
  auto snapshot = state.get_popupalerts();
  EXPECT_EQ(snapshot.keys(), (std::vector<std::string>{"OilPress", "Water"}));
  EXPECT_EQ(*snapshot.find("OilPress"), second);

  state.clear_popupalert("OilPress", first);  // not the raised one: stays
  EXPECT_EQ(*state.get_popupalerts().find("OilPress"), second);
  state.clear_popupalert("OilPress", second);
  EXPECT_FALSE(state.get_popupalerts().contains("OilPress"));
  EXPECT_EQ(snapshot.size(), 2u) << "a snapshot is a copy";
  // Clearing on a channel that has no popup must simply do nothing.
  state.clear_popupalert("Nothing", second);
}

TEST(DashboardState, WritersAndReadersOnTwoThreads) {
  DashboardState state;
  auto action = std::make_shared<ColorAlertAction>();
  auto popup = std::make_shared<PopupAlertAction>("x");
  std::thread alert_thread([&] {
    // Every set is paired with a clear in the same round, so whatever the interleaving, nothing is
    // left raised once the loop ends.
    for (int i = 0; i < 20000; ++i) {
      state.set_channel_color("RPM", action);
      state.set_popupalert("RPM", popup);
      state.clear_channel_color("RPM", action);
      state.clear_popupalert("RPM", popup);
    }
  });
  // How often the reader meets a raised alert depends on scheduling, so the count is not checked.
  std::size_t seen = 0;
  for (int i = 0; i < 20000; ++i) {
    if (state.get_gauge_color("RPM")) ++seen;
    seen += state.get_popupalerts().size();
  }
  // The final checks hold only once the writer has finished, and the thread uses locals of this
  // test by reference.
  alert_thread.join();
  EXPECT_EQ(state.get_gauge_color("RPM"), nullptr);
  EXPECT_TRUE(state.get_popupalerts().empty());
  (void)seen;
}

}  // namespace dashboard_state_test
}  // namespace velquist
