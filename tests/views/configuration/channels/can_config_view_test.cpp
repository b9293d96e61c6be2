// The CAN Bus tab: one row per bus, the baud-rate choices, termination only where the logger has it.
#include "views/configuration/channels/can_config_view.h"

#include "views/configuration/config_test_support.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace can_config_view_test {

// A row edit must reach the config and raise on_config_modified once, while filling the rows from
// a config must raise nothing. The spy is attached before the first fill so that a signal sent
// during it would be counted.
TEST(CanBusTab, RowsPerBusAndTheirChoices) {
  LgxConfig config = rich_config();
  CANConfigView view;
  Spy modified(&view, &BaseConfigView::on_config_modified);
  view.on_config_updated(config);
  ASSERT_EQ(view.row_count(), 2);
  EXPECT_TRUE(view.has_termination());
  EXPECT_TRUE(view.enabled());
  EXPECT_EQ(view.row(0)->bus_label(), "1");
  EXPECT_EQ(view.row(0)->baud()->text(), "500K Baud");
  EXPECT_EQ(view.row(1)->baud()->text(), "250K Baud");
  EXPECT_TRUE(view.row(0)->termination());
  EXPECT_FALSE(view.row(1)->termination());
  EXPECT_EQ(modified.count(), 0);

  view.row(1)->select_baud("1M Baud");
  view.row(1)->set_termination(true);
  // Editing row 1 replaces only entry 1, so 500000 for the first bus survives beside the new
  // 1000000.
  EXPECT_EQ(config.canConfig.baudRate, (std::vector<int>{500000, 1000000}));
  EXPECT_EQ(config.canConfig.termination_enabled, (std::vector<int>{1, 1}));
  view.set_enabled(false);
  EXPECT_FALSE(config.canConfig.enabled);
  EXPECT_TRUE(config.canConfig.stale());
  // One signal for each of the three edits above: baud rate, termination and the enabled switch.
  EXPECT_EQ(modified.count(), 3);

  // Re-reading refills without marking.
  LgxConfig again = rich_config();
  again.canConfig.enabled = false;
  view.on_config_updated(again);
  EXPECT_FALSE(view.enabled());
  EXPECT_FALSE(again.stale());
}

TEST(CanBusTab, UnlistedRateAndNoSwitchableTermination) {
  LgxConfig config = rich_config();
  // std::remove only shifts the kept flags forward, so erase has to cut off the leftover tail.
  // Without "can_term" the view reports no termination.
  config.capabilities.flags.erase(std::remove(config.capabilities.flags.begin(), config.capabilities.flags.end(), "can_term"),
                                  config.capabilities.flags.end());
  config.canConfig.baudRate = {33333};  // fewer entries than buses
  CANConfigView view;
  view.on_config_updated(config);
  EXPECT_FALSE(view.has_termination());
  ASSERT_EQ(view.row_count(), 2);
  // Row 0 holds the unlisted rate 33333 and row 1 has no entry at all. Both fall back to the bare
  // number 500000, which differs from the label "500K Baud".
  EXPECT_EQ(view.row(0)->baud()->text(), "500000") << "the number, not a label";
  EXPECT_EQ(view.row(1)->baud()->text(), "500000");
  EXPECT_EQ(config.canConfig.baudRate.size(), 1u) << "showing adds nothing";
  // Choosing 500K stores it, although the text looked the same.
  view.row(0)->select_baud("500K Baud");
  // Storing a choice for row 0 also fills the gap for row 1, so the list grows from {33333} to one
  // rate per bus.
  EXPECT_EQ(config.canConfig.baudRate, (std::vector<int>{500000, 500000}));
  EXPECT_TRUE(config.canConfig.stale());
}

}  // namespace can_config_view_test
