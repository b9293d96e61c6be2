// The grouped layout with bare parts (no look): stored rows rebuilt and written back in order, rows
// inserted below a strip's row, deleted with a confirmation, locked (strips thinner, heights kept for the
// gauges), empty rows, the host's "Add gauge" and the refusal of edits on a locked page.
#include "views/analysis/flowgaugeview.h"

#include "settings/system_settings.h"
#include "support/fixture_data_source.h"
#include "support/frame_clock.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "uix/toast.h"
#include "uix/widget_cache.h"
#include "util/utils.h"

#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <filesystem>

namespace velquist {
namespace flowgaugeview_test {

// Checks a dashboard page of gauge rows through its public methods, with its settings in a
// temporary store. Each test stores a page_1 configuration or leaves it absent, calls init_view,
// edits rows through their panels or the page, and compares the rows with what is saved. A new
// row's gauge and the saves come on later frames, so the tests step a fake clock before reading
// them: a tick for the gauge, 0.2 s for the save. Row heights are kept in the gauges' own
// configurations, under Splitter height.
Json gauge(const char* type) { return {{"config", {{"Gauge Type", {{"gauge", type}}}}}}; }

class FlowGaugeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = test::TempSettings::make(dir);
    page = make_page();
  }
  void TearDown() override {
    // The page holds a bare pointer to the settings, so it goes first.
    page.reset();
    settings.reset();
    WidgetCache::clear();
  }
  std::unique_ptr<FlowGaugeView> make_page() {
    auto p = std::make_unique<FlowGaugeView>();
    p->settings = settings.get();
    p->datastore = &source;
    p->page_key = "page_1";
    p->setSize({800, 2000});
    // Stands in for the confirmation dialog: it records the text and answers at once, so a delete
    // is done, or refused, when delete_panel_pressed returns.
    p->confirm = [this](const QString& title, const QString& question, std::function<void(bool)> answer) {
      questions.push_back((title + ": " + question).toStdString());
      answer(answer_yes);
    };
    return p;
  }
  void store(const Json& config) { settings->userPrefs().set_pref_dict("dashboard", "page_1", config); }
  Json stored() { return *settings->userPrefs().get_pref_dict("dashboard", "page_1"); }
  // The gauge types row by row, as the page would write them.
  std::vector<std::vector<std::string>> layout(const Json& config) {
    std::vector<std::vector<std::string>> out;
    for (const Json& row : config.at("gauges")) {
      // The row is added before its gauges are read, so an empty row stays in the result as an
      // empty list.
      out.emplace_back();
      for (const Json& e : row) out.back().push_back(e["config"]["Gauge Type"]["gauge"].get<std::string>());
    }
    return out;
  }

  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  test::FixtureDataSource source;
  std::unique_ptr<FlowGaugeView> page;
  std::vector<std::string> questions;
  bool answer_yes = true;
};

using Rows = std::vector<std::vector<std::string>>;

TEST_F(FlowGaugeViewTest, StoredRowsAreRebuiltAndWrittenBackInOrder) {
  Json a = gauge("Raw Channels"), b = gauge("Digital"), c = gauge("Line Chart");
  a["config"]["Splitter height"] = 260;
  b["config"]["Splitter height"] = 260;
  store({{"dash_type", "flowgauge"}, {"dash_name", "Main"}, {"gauges", {{a, b}, {c}, Json::array()}}});
  page->init_view();
  ASSERT_EQ(page->rows().size(), 3u);
  EXPECT_EQ(page->rows()[0]->panel()->cells().size(), 2u);
  // A stored height is taken as it is, 260 for 260, while the default below goes through dp().
  EXPECT_DOUBLE_EQ(page->rows()[0]->height(), 260);
  // A restored row without a height, and an empty row, are 200 dp high.
  EXPECT_DOUBLE_EQ(page->rows()[1]->height(), dp(200));
  EXPECT_DOUBLE_EQ(page->rows()[2]->height(), dp(200));
  const auto& cells = page->rows()[0]->panel()->gauge_widget_children();
  EXPECT_LT(cells[0]->x(), cells[1]->x());
  // Building the page is enough to have it saved; no edit has been made.
  clock.advance(0.2);
  const Json saved = stored();
  EXPECT_EQ(layout(saved), (Rows{{"Raw Channels", "Digital"}, {"Line Chart"}, {}}));
  EXPECT_EQ(saved["dash_type"], "flowgauge");
  EXPECT_EQ(saved["gauges"][0][1]["config"]["Splitter height"], 260);
  // This row came without a height, so its default is written into its gauge, cut to a whole
  // number.
  EXPECT_EQ(saved["gauges"][1][0]["config"]["Splitter height"], static_cast<long long>(dp(200)));
  EXPECT_FALSE(saved.contains("dash_aspect_ratio"));
}

TEST_F(FlowGaugeViewTest, InsertingFromTheTopRowsStripPutsTheNewRowSecond) {
  store({{"gauges", {{gauge("Raw Channels")}, {gauge("Digital")}, {gauge("Line Chart")}}}});
  page->init_view();
  page->rows()[0]->panel()->insert_panel_pressed();
  ASSERT_EQ(page->rows().size(), 4u);
  clock.tick();  // the new row gets a gauge on the next frame, its editor on the one after
  EXPECT_EQ(page->rows()[1]->panel()->cells().size(), 1u);
  // Positions are checked as well as list order: the new row must also lie between the first and
  // the old second.
  EXPECT_LT(page->rows()[0]->y(), page->rows()[1]->y());
  EXPECT_LT(page->rows()[1]->y(), page->rows()[2]->y());
  clock.tick();
  AnalysisWidget* added = page->rows()[1]->panel()->cells()[0];
  ASSERT_TRUE(added->editor());
  // Cancelling the editor of the still empty cell removes it again.
  added->editor_cancel();
  EXPECT_TRUE(page->rows()[1]->panel()->cells().empty());
  clock.advance(0.2);
  EXPECT_EQ(layout(stored()), (Rows{{"Raw Channels"}, {}, {"Digital"}, {"Line Chart"}}));
}

TEST_F(FlowGaugeViewTest, LockingMakesRowsLowerByTheStripExtraAndUnlockingRestoresThem) {
  store({{"gauges", {{gauge("Raw Channels")}}}});
  page->init_view();
  GaugeSplitter* row = page->rows()[0];
  const double before = row->height();
  // Only the strip shrinks: off mobile a 200 dp row becomes 190 dp, and the panel keeps its
  // height.
  const double extra = dp(is_mobile_platform() ? 20 : 10);
  const double gauge_height = row->panel()->height();
  page->set_locked(true);
  EXPECT_DOUBLE_EQ(row->height(), before - extra);
  EXPECT_DOUBLE_EQ(row->panel()->height(), gauge_height);
  EXPECT_TRUE(row->panel()->cells()[0]->locked());
  clock.advance(0.2);
  // The lowered height is what is saved while the page is locked, so unlocking has to add the same
  // amount back.
  EXPECT_EQ(stored()["gauges"][0][0]["config"]["Splitter height"], static_cast<long long>(before - extra));
  EXPECT_EQ(stored()["locked"], true);
  page->set_locked(false);
  EXPECT_DOUBLE_EQ(row->height(), before);
  // A drag never makes a row lower than 120 dp; the release saves.
  row->drag_by(-1000);
  EXPECT_DOUBLE_EQ(row->height(), dp(120));
  row->drag_released();
  clock.advance(0.2);
  EXPECT_EQ(stored()["gauges"][0][0]["config"]["Splitter height"], static_cast<long long>(dp(120)));
}

TEST_F(FlowGaugeViewTest, DeletingTheOnlyRowLeavesAnEmptyListAndTheNextBuildAnEmptyRow) {
  // Nothing is stored for page_1, so the page starts with one empty row.
  page->init_view();
  ASSERT_EQ(page->rows().size(), 1u);
  answer_yes = false;
  page->rows()[0]->panel()->delete_panel_pressed();
  EXPECT_EQ(page->rows().size(), 1u);
  answer_yes = true;
  page->rows()[0]->panel()->delete_panel_pressed();
  EXPECT_EQ(questions, (std::vector<std::string>{"Confirm: Remove gauge group?", "Confirm: Remove gauge group?"}));
  EXPECT_TRUE(page->rows().empty());
  clock.advance(0.2);
  EXPECT_EQ(stored()["gauges"], Json::array());
  // A second page with the same settings and key reads the saved empty list; as a local it is gone
  // before TearDown resets the settings.
  auto again = make_page();
  again->init_view();
  ASSERT_EQ(again->rows().size(), 1u);
  EXPECT_DOUBLE_EQ(again->rows()[0]->height(), dp(200));
}

TEST_F(FlowGaugeViewTest, TheHostsAddGaugeUsesTheNewestRowStillOnThePage) {
  page->init_view();
  GaugeSplitter* first = page->rows()[0];
  page->add_gauge_group();
  clock.tick();
  GaugeSplitter* second = page->rows()[1];
  ASSERT_EQ(second->panel()->cells().size(), 1u);
  page->rows()[1]->panel()->delete_panel_pressed();
  ASSERT_EQ(page->rows().size(), 1u);
  // The newest row was just deleted, so the gauge goes to the first row, which had none until now.
  page->add_new_gauge();
  EXPECT_EQ(first->panel()->cells().size(), 1u);
}

TEST_F(FlowGaugeViewTest, EditsOfALockedPageAreRefusedWithAToast) {
  store({{"locked", true}, {"gauges", {{gauge("Raw Channels")}}}});
  page->init_view();
  ASSERT_TRUE(page->locked());
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  GaugePanel* panel = page->rows()[0]->panel();
  page->add_gauge_group();
  panel->insert_panel_pressed();
  panel->add_gauge_pressed();
  panel->delete_panel_pressed();
  page->add_new_gauge();
  // An accepted insert would get its gauge a frame later, so one frame passes before the counts
  // are read.
  clock.tick();
  EXPECT_EQ(page->rows().size(), 1u);
  EXPECT_EQ(panel->cells().size(), 1u);
  // The delete is refused before the question is asked, although answer_yes would have agreed.
  EXPECT_TRUE(questions.empty());
  // One toast for each of the five refused calls; they may come after the calls return, so the
  // test waits.
  ASSERT_TRUE(test::wait_until([&] { return toasts.size() >= 5; }, std::chrono::seconds(10), "five toasts"));
  for (const auto& t : toasts) EXPECT_EQ(t.at(0).toString(), "Dashboard Locked");
}

}  // namespace flowgaugeview_test
}  // namespace velquist
