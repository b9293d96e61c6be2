// The Automatic Control tab: one trigger shared by the rules the logger has, and their panels.
#include "views/configuration/lgx/auto_control_config_view.h"

#include "views/configuration/config_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velquist;
using namespace velquist::config_test;

namespace auto_control_tab_test {

// Both flags are removed and then added back as asked, so a case does not depend on which of them
// rich_config already lists; its other flags stay. The stale marks are cleared last, so a mark
// found later comes from the view under test.
LgxConfig with_flags(bool sd, bool camctl) {
  LgxConfig config = rich_config();  // SD rule: start 20.5 after 3 s, stop 5 after 30 s; camera 15/5, 10/10
  auto& flags = config.capabilities.flags;
  // remove_if moves the kept flags to the front and erase cuts off the rest. Without this pass,
  // with_flags(true, true) could list a flag twice, and with_flags(false, false) could still carry
  // one.
  flags.erase(std::remove_if(flags.begin(), flags.end(), [](const std::string& f) { return f == "sd" || f == "camctl"; }),
              flags.end());
  if (sd) flags.push_back("sd");
  if (camctl) flags.push_back("camctl");
  config.set_stale(false);
  return config;
}

TEST(AutoControlTab, PanelsAndTheShownRuleFollowTheCapabilities) {
  // start_threshold is the text the shared field must show. With both rules present it is the
  // camera's 15, not the SD rule's 20.5, which shows only when the SD rule stands alone; with no
  // rule the field is empty.
  struct Case {
    bool sd, camctl;
    std::size_t rules;
    const char* start_threshold;
  } cases[] = {{false, false, 0, ""}, {true, false, 1, "20.5"}, {false, true, 1, "15"}, {true, true, 2, "15"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sd) + std::to_string(c.camctl));
    LgxConfig config = with_flags(c.sd, c.camctl);
    AutoControlConfigView view(ConfigViewKeywords{});
    // The spy is connected before the fill, so a fill that reported itself as an edit would be
    // counted and fail the check for zero below.
    Spy modified(&view, &BaseConfigView::on_config_modified);
    view.on_config_updated(config);
    EXPECT_EQ(view.auto_configs().size(), c.rules);
    EXPECT_EQ(view.sd_logging_view() != nullptr, c.sd);
    EXPECT_EQ(view.camera_view() != nullptr, c.camctl);
    EXPECT_EQ(view.start_threshold(), c.start_threshold);
    EXPECT_EQ(modified.count(), 0);
    // An edit writes every present rule; without rules it changes nothing but still reports.
    view.set_start_threshold("20");
    EXPECT_EQ(modified.count(), 1);
    if (c.sd) { EXPECT_EQ(config.sd_logging_control_config.start_threshold, 20); }
    if (c.camctl) { EXPECT_EQ(config.camera_control_config.start_threshold, 20); }
    if (!c.sd && !c.camctl) { EXPECT_FALSE(config.stale()); }
  }
}

// The trigger lines show the camera rule; the SD-logging rule keeps its own trigger until the user edits a
// field, which goes into both.
TEST(AutoControlTab, FillLeavesEachRuleAsReadAndAnEditGoesIntoBoth) {
  LgxConfig config = with_flags(true, true);
  AutoControlConfigView view(ConfigViewKeywords{});
  Spy modified(&view, &BaseConfigView::on_config_modified);
  view.on_config_updated(config);
  // The second fill runs over fields that already hold the camera's trigger. If filling wrote
  // fields back into the rules, the SD rule's 20.5 would have become 15 by now.
  view.on_config_updated(config);
  EXPECT_EQ(view.start_threshold(), "15");
  // A reference, so the checks after the edit below read the live rule and not a copy from before
  // it.
  const auto& sd = config.sd_logging_control_config;
  EXPECT_EQ(sd.start_threshold, 20.5);
  EXPECT_EQ(sd.start_time, 3);
  EXPECT_EQ(sd.stop_threshold, 5);
  EXPECT_EQ(sd.stop_time, 30);
  EXPECT_FALSE(config.stale());
  EXPECT_EQ(modified.count(), 0);

  view.set_start_threshold("18");
  EXPECT_EQ(sd.start_threshold, 18);
  EXPECT_EQ(config.camera_control_config.start_threshold, 18);
  // Only the edited field is shared out. The camera rule's start time is 5, so copying its whole
  // trigger would have turned this 3 into 5.
  EXPECT_EQ(sd.start_time, 3);
  EXPECT_TRUE(sd.stale);
  EXPECT_TRUE(config.camera_control_config.stale);
  EXPECT_EQ(modified.count(), 1);
}

TEST(AutoControlTab, TriggerEdits) {
  LgxConfig config = with_flags(true, true);
  AutoControlConfigView view(ConfigViewKeywords{});
  view.on_config_updated(config);
  // Cleared again after the fill, so the stale check below speaks only for the partial texts.
  config.set_stale(false);
  Spy modified(&view, &BaseConfigView::on_modified);

  // These are states a user passes through while typing a number such as -5 or .5. None is a
  // number yet, so each rule must keep its own stop threshold, 5 and 10, and no edit may be
  // reported.
  for (const char* partial : {"-", "", ".", "-."}) view.set_stop_threshold(partial);
  EXPECT_EQ(config.sd_logging_control_config.stop_threshold, 5);
  EXPECT_EQ(config.camera_control_config.stop_threshold, 10);
  EXPECT_FALSE(config.stale());
  EXPECT_EQ(modified.count(), 0);
  view.set_stop_threshold("-5");
  EXPECT_EQ(config.sd_logging_control_config.stop_threshold, -5);
  EXPECT_EQ(config.camera_control_config.stop_threshold, -5);

  // A start time takes whole seconds only: "1.5" is refused rather than cut to 1, and the camera
  // rule keeps its 5.
  view.set_start_time("1.5");
  EXPECT_EQ(config.camera_control_config.start_time, 5);
  view.set_start_time("7");
  EXPECT_EQ(config.camera_control_config.start_time, 7);
  EXPECT_EQ(config.sd_logging_control_config.start_time, 7);

  view.pick_stop_gt("Greater Than");
  EXPECT_TRUE(config.sd_logging_control_config.stop_greater_than);
  EXPECT_TRUE(config.camera_control_config.stop_greater_than);
  // The three edits are "-5", "7" and the comparison; the four partial texts and "1.5" add nothing
  // to the count.
  EXPECT_EQ(modified.count(), 3);
}

TEST(AutoControlTab, PanelsWriteOnlyTheirOwnRule) {
  LgxConfig config = with_flags(true, true);
  // Set to 0 first, so that the pick, which stores 1, is a real change whatever model rich_config
  // holds.
  config.camera_control_config.make_model = 0;
  AutoControlConfigView view(ConfigViewKeywords{});
  view.on_config_updated(config);
  config.set_stale(false);
  // The spy listens to the tab, not to the panels: the final count of 2 shows that an edit made
  // inside either panel is passed on by the tab, once for each.
  Spy modified(&view, &BaseConfigView::on_config_modified);
  view.camera_view()->pick_make_model("GoPro Hero 4/5");
  EXPECT_EQ(config.camera_control_config.make_model, 1);
  EXPECT_TRUE(config.camera_control_config.stale);
  EXPECT_FALSE(config.sd_logging_control_config.stale);
  // Switching one rule off must leave the other on, unlike a trigger edit, which goes into both
  // rules.
  view.sd_logging_view()->set_enabled(false);
  EXPECT_FALSE(config.sd_logging_control_config.is_enabled());
  EXPECT_TRUE(config.camera_control_config.is_enabled());
  EXPECT_EQ(modified.count(), 2);
}

}  // namespace auto_control_tab_test
