// The gauge bar: the defaults when nothing is stored, an empty stored bar, a broken defaults file, the
// whole bar stored in display order after an edit, and the lock reaching every cell.
#include "views/dashboard/triple_gauge_bar.h"

#include "settings/system_settings.h"
#include "support/fixture_data_source.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "uix/widget_cache.h"

#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace velquist {
namespace triple_gauge_bar_test {

// Builds a gauge bar by hand over temporary settings and a fixture data source, then compares its
// cells with what the preferences hold, in memory and on disk. A test first puts the preferences
// into the state it needs and only then calls init_view, which fills the cells. Delayed work is
// reached by advancing the frame clock, while the preferences file is polled in real time.
std::string gauge_type(const AnalysisWidget* cell) {
  return json::get_or_null(json::get_or_null(*cell->gauge_config(), "Gauge Type"), "gauge").get<std::string>();
}

class GaugeBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = test::TempSettings::make(dir);
    bar = std::make_unique<TripleGaugeBar>();
    // The bar gets a raw pointer while the fixture keeps ownership, so the settings must outlive
    // the bar.
    bar->settings = settings.get();
    bar->datastore = &source;
    // The cells share this width, which the side by side check relies on. init_view is left to the
    // tests because some store preferences first.
    bar->setSize({900, 120});
  }
  void TearDown() override {
    // The bar goes before the settings it points to.
    bar.reset();
    settings.reset();
    WidgetCache::clear();
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (auto* c : bar->bar_cells()) out.push_back(gauge_type(c));
    return out;
  }
  // Returns a copy of the value in memory, which says nothing yet about the file.
  Json stored() { return *settings->userPrefs().get_pref_dict("dashboard_bar", "gauges"); }
  // Reads the file afresh on each call, so it can be polled; a file that cannot be opened gives an
  // empty string.
  std::string prefs_file() {
    std::ifstream in(settings->userPrefs().prefs_file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  test::FixtureDataSource source;
  std::unique_ptr<TripleGaugeBar> bar;
};

TEST_F(GaugeBarTest, WithNothingStoredTheDefaultsAppearAndNothingIsWritten) {
  bar->init_view();
  EXPECT_EQ(types(), (std::vector<std::string>{"Lap Time", "Time Delta", "Digital"}));
  clock.advance(1);
  // A later write is the marker: once it is in the file, the bar would be too.
  settings->userPrefs().set_pref_dict("dashboard", "marker_page", Json{{"m", 1}});
  // The write reaches the disk at some later real time that the frame clock does not control,
  // hence the polling.
  ASSERT_TRUE(test::wait_until([&] { return prefs_file().find("marker_page") != std::string::npos; },
                               std::chrono::seconds(10), "marker stored"));
  const Json written = Json::parse(prefs_file());
  const Json& bar_value = json::get_or_null(json::get_or_null(written, "dashboard_bar"), "gauges");
  EXPECT_TRUE(bar_value.is_null() || bar_value.empty()) << bar_value.dump();
  // Side by side, sharing the width: 5 dp of padding and spacing.
  const auto& cells = bar->bar_cells();
  EXPECT_LT(cells[0]->x() + cells[0]->width(), cells[1]->x());
  EXPECT_DOUBLE_EQ(cells[0]->width(), cells[2]->width());
}

TEST_F(GaugeBarTest, AStoredEmptyListShowsAnEmptyBar) {
  // The outer "gauges" is the preference's name, the inner one the list inside it. A present but
  // empty list must not bring back the three defaults.
  settings->userPrefs().set_pref_dict("dashboard_bar", "gauges", Json{{"gauges", Json::array()}});
  bar->init_view();
  EXPECT_TRUE(bar->bar_cells().empty());
}

TEST_F(GaugeBarTest, AMissingOrBrokenDefaultsFileGivesAnEmptyBarAndALogLine) {
  const std::string broken = dir.path().toStdString() + "/broken.json";
  // The temporary stream closes at the end of this statement, so the cut-off JSON is on disk
  // before init_view reads it.
  std::ofstream(broken) << "{\"gauges\": [";
  for (const std::string& path : {dir.path().toStdString() + "/missing.json", broken}) {
    TripleGaugeBar other;
    other.settings = settings.get();
    other.defaults_path = path;
    // A new capture for each path keeps the count at one per bar.
    test::LogCapture log(spdlog::level::err);
    other.init_view();
    EXPECT_TRUE(other.bar_cells().empty()) << path;
    EXPECT_EQ(log.count_containing("TripleGaugeBar: cannot read the default gauge bar"), 1u) << path;
  }
}

TEST_F(GaugeBarTest, EditingTheMiddleCellStoresTheWholeBarInOrder) {
  bar->init_view();
  AnalysisWidget* middle = bar->bar_cells()[1];
  ASSERT_TRUE(middle->update_gauge(JsonNode(Json{{"Gauge Type", {{"gauge", "Raw Channels"}}}})));
  // 0.05 s after the edit nothing may be stored, and at 0.05 + 0.1 = 0.15 s it must be, which
  // brackets the save delay.
  clock.advance(0.05);
  EXPECT_TRUE(stored().empty());
  clock.advance(0.1);
  const Json gauges = stored().at("gauges");
  ASSERT_EQ(gauges.size(), 3u);
  EXPECT_EQ(gauges[0]["config"]["Gauge Type"]["gauge"], "Lap Time");
  EXPECT_EQ(gauges[1]["config"]["Gauge Type"]["gauge"], "Raw Channels");
  EXPECT_EQ(gauges[2]["config"]["Gauge Type"]["gauge"], "Digital");
  EXPECT_TRUE(test::wait_until([&] { return prefs_file().find("Raw Channels") != std::string::npos; },
                              std::chrono::seconds(10), "bar stored"));
}

TEST_F(GaugeBarTest, LockingReachesEveryCellAndALockedCellIgnoresPresses) {
  bar->init_view();
  bar->set_locked(true);
  for (auto* c : bar->bar_cells()) EXPECT_TRUE(c->locked());
  bar->bar_cells()[0]->pressed();
  // Gives an editor opened with a delay the time to appear, so the null check below means
  // something.
  clock.advance(1);
  EXPECT_EQ(bar->bar_cells()[0]->editor(), nullptr);
  bar->set_locked(false);
  for (auto* c : bar->bar_cells()) EXPECT_FALSE(c->locked());
}

}  // namespace triple_gauge_bar_test
}  // namespace velquist
