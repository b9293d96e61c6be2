// The page base with fake cells: lap fan-out, cursor hold-off, channel lists, debounced saves through
// the real preferences store, removal, restacking, aspect-ratio sizing and the page collection.
#include "views/analysis/analysis_page.h"

#include "settings/system_settings.h"
#include "support/fixture_data_source.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/temp_settings.h"
#include "uix/widget_cache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace velquist {
namespace analysis_page_test {

using Names = std::vector<std::string>;
// The lap number comes first and the session second: lap 1 of session 5, written 1_5 in the log,
// and lap 3 of session 7 below.
const SourceRef LAP1(1, 5);
const SourceRef LAP2(3, 7);

// A cell that records the page's calls and holds a bare gauge of its own.
class FakeCell : public ChannelAnalysisWidget {
 public:
  std::vector<SourceRef> laps_added;
  std::vector<std::pair<SourceRef, std::optional<long long>>> indexes;
  // Records the call and then passes it on, because the base keeps the cell's own list of laps,
  // which a test reads through selected_laps().
  void add_lap(const SourceRef& lap) override {
    laps_added.push_back(lap);
    AnalysisWidget::add_lap(lap);
  }
  // Only records: nothing is passed on, so the cell's gauge does not move and cannot report back
  // to the page.
  void update_data_index(const SourceRef& lap, std::optional<long long> index) override {
    indexes.push_back({lap, index});
  }
};

// A layout whose configuration is its cells' configurations, saved through the page base.
class FixtureLayout : public BaseConfigurableAnalysisPage {
 public:
  // Counts finished saves, not requests for one; the difference between the two is what the
  // debounce test measures.
  int saves = 0;
  std::vector<FakeCell*> made;
  // Each cell becomes an object with its settings under config, so the first cell's channel is
  // found at gauges[0].config.Channel.channel.
  Json get_page_config() override {
    Json gauges = Json::array();
    for (auto* c : cells()) gauges.push_back({{"config", *c->gauge_config()}});
    return {{"locked", locked()}, {"dash_type", "fixture"}, {"dash_name", dash_name()}, {"gauges", gauges}};
  }
  void save_config() override {
    ++saves;
    write_page_config();
  }

 protected:
  // The page becomes the owner and deletes the cell with itself. No visual parent is set; the
  // restacking test adds a frame for that.
  AnalysisWidget* make_cell(bool) override {
    auto* c = new FakeCell();
    c->setParent(this);
    made.push_back(c);
    return c;
  }
};

// A layout that keeps what it was built from and asks for a save, as the layouts do.
class LoadingLayout : public FixtureLayout {
 public:
  Json loaded;
  // The loading flag has to be cleared before the save is requested, since a request made while
  // loading is ignored.
  void init_view() override {
    loaded = start_loading();
    is_loading = false;
    schedule_save_config();
  }
};

class AnalysisPageTest : public ::testing::Test {
 protected:
  // No init_view() runs for this page, so the flag that normally falls after loading is cleared by
  // hand; otherwise no test here would see a save.
  void SetUp() override {
    page = std::make_unique<FixtureLayout>();
    page->datastore = &source;
    page->is_loading = false;
  }
  // The page goes first, so no cell is alive when the shared cache is emptied. Clearing it keeps
  // gauges from one test out of the next.
  void TearDown() override {
    page.reset();
    WidgetCache::clear();
  }
  // A cell with a gauge on the given channels, registered as its gauge update registers it.
  FakeCell* cell_with(const char* config) {
    auto* c = static_cast<FakeCell*>(page->create_analysis_widget());
    // Set before update_gauge(), which needs it to build the gauge. It ignores the type name, so
    // Analog and Line Chart both give a bare BaseGauge.
    c->gauge_factory = [](const std::string&) { return std::make_unique<BaseGauge>(); };
    c->update_gauge(JsonNode(Json::parse(config)));
    return c;
  }

  test::ScopedFrameClock clock;
  test::FixtureDataSource source;
  std::unique_ptr<FixtureLayout> page;
};

// One channel is given as plain text here and two as a list below. Both forms must be registered
// by name, which puts two cells under Speed.
const char* ANALOG_SPEED = R"({"Gauge Type": {"gauge": "Analog"}, "Channel": {"channel": "Speed"}})";
const char* LINES = R"({"Gauge Type": {"gauge": "Line Chart"}, "Channel": {"channel": ["Speed", "RPM"]}})";

TEST_F(AnalysisPageTest, ALapAddedTwiceReachesEachCellOnce) {
  FakeCell* a = cell_with(ANALOG_SPEED);
  FakeCell* b = cell_with(LINES);
  EXPECT_EQ(page->cells().size(), 2u);
  EXPECT_EQ(page->channel_widgets().at("Speed").size(), 2u);
  // Capturing starts before the first add, at info level, as the skip message would otherwise be
  // missed.
  test::LogCapture log(spdlog::level::info);
  page->add_lap(LAP1);
  page->add_lap(LAP1);
  EXPECT_EQ(a->laps_added, std::vector<SourceRef>{LAP1});
  EXPECT_EQ(b->laps_added, std::vector<SourceRef>{LAP1});
  // One message for two cells: the duplicate is stopped at the page, before it is handed out to
  // the cells.
  EXPECT_EQ(log.count("BaseConfigurableAnalysisPage: source ref 1_5 already in analysis_page; skipping"), 1);

  // A cell created later receives the page's laps at once.
  auto* late = static_cast<FakeCell*>(page->create_analysis_widget());
  EXPECT_EQ(late->laps_added, std::vector<SourceRef>{LAP1});
  page->remove_lap(LAP2);  // not held: no error
  page->remove_lap(LAP1);
  EXPECT_TRUE(page->laps().empty());
  EXPECT_TRUE(a->selected_laps().empty());
}

TEST_F(AnalysisPageTest, HostCursorPositionsWaitOneSecondAfterAGaugeMoved) {
  FakeCell* a = cell_with(ANALOG_SPEED);
  FakeCell* b = cell_with(LINES);
  std::vector<std::pair<SourceRef, std::optional<long long>>> progress;
  // Returns no elapsed time; the test only needs to see which laps and positions the page passes
  // to its host.
  page->update_playback_progress_cb = [&](const SourceRef& lap, std::optional<long long> i, std::optional<double>) {
    progress.push_back({lap, i});
    return std::optional<double>();
  };

  // No gauge has moved yet: the host's position reaches every cell at once, a new page's included.
  page->update_index_mark(LAP1, 1);
  EXPECT_EQ(b->indexes, (std::vector<std::pair<SourceRef, std::optional<long long>>>{{LAP1, 1}}));
  EXPECT_EQ(a->indexes.size(), 1u);
  // Both records are emptied so that the counts below start from the gauge's report.
  a->indexes.clear();
  b->indexes.clear();
  clock.advance(BaseConfigurableAnalysisPage::USER_INTERACTION_DELAY);

  // A gauge reports: the other cells move, for each lap in the report; the reporter does not.
  MarkerEvent e1(4, LAP1), e2(std::nullopt, LAP2);
  page->on_gauge_data_index(*a->current_gauge(), {&e1, &e2});
  EXPECT_TRUE(a->indexes.empty());
  ASSERT_EQ(b->indexes.size(), 2u);
  EXPECT_EQ(b->indexes[0], (std::pair<SourceRef, std::optional<long long>>{LAP1, 4}));
  EXPECT_EQ(progress.size(), 2u);

  // Half a second is inside the hold-off, so the host's position is discarded and b stays at two
  // calls.
  clock.advance(0.5);
  page->update_index_mark(LAP1, 9);
  EXPECT_EQ(b->indexes.size(), 2u) << "dropped 0.5 s after the move";
  clock.advance(1.0);
  page->update_index_mark(LAP1, 9);
  // Three and not four: the position dropped earlier is not kept and delivered later.
  EXPECT_EQ(b->indexes.size(), 3u);
  EXPECT_EQ(a->indexes.size(), 1u) << "1.5 s after: every cell, the reporter's included";
}

TEST_F(AnalysisPageTest, FiveChangesGiveOneSaveThroughThePreferences) {
  test::TempSettings ts;
  // These three values decide where a save goes: the store, the section in it and the entry's key.
  page->settings = ts.settings.get();
  page->prefs_section = "dashboard";
  page->page_key = "dashboard_1";
  page->set_dash_name("Main");
  FakeCell* a = cell_with(ANALOG_SPEED);  // one change
  // With the cell's own change this makes five requests within 0.08 s, none of which has led to a
  // save yet.
  for (int i = 0; i < 4; ++i) {
    clock.advance(0.02);
    page->schedule_save_config();
  }
  EXPECT_EQ(page->saves, 0);
  clock.advance(BaseConfigurableAnalysisPage::UPDATE_CONFIG_DELAY);
  EXPECT_EQ(page->saves, 1);
  // A further second brings no second save, so the five requests left nothing pending.
  clock.advance(1);
  EXPECT_EQ(page->saves, 1);
  auto stored = ts.settings->userPrefs().get_pref_dict("dashboard", "dashboard_1");
  EXPECT_EQ((*stored)["dash_name"], "Main");
  EXPECT_EQ((*stored)["gauges"][0]["config"]["Channel"]["channel"], "Speed");

  // While loading nothing is scheduled.
  page->is_loading = true;
  page->schedule_save_config();
  clock.advance(1);
  EXPECT_EQ(page->saves, 1);
  (void)a;
}

// Built ahead of its first showing, a page builds from its stored entry, or the entry handed in while none
// is stored, and changes nothing in the preferences until shown; the save it asked for comes then.
TEST_F(AnalysisPageTest, APageBuiltAheadStoresNothingUntilFirstShown) {
  test::TempSettings ts;
  auto& prefs = ts.settings->userPrefs();
  // Only this key exists beforehand, so the loop covers both sources: analysis_stored loads
  // Stored, ignoring what is handed in, and analysis_missing loads Handed.
  prefs.set_pref_dict("analysis", "analysis_stored", Json{{"dash_name", "Stored"}});
  for (const std::string key : {"analysis_missing", "analysis_stored"}) {
    SCOPED_TRACE(key);
    LoadingLayout ahead;
    ahead.datastore = &source;
    ahead.settings = ts.settings.get();
    ahead.prefs_section = "analysis";
    ahead.page_key = key;
    // The whole export is compared, not just this page's entry, so a write to any other place
    // would be noticed too.
    const Json before = prefs.export_prefs();
    ahead.build_ahead(Json{{"dash_name", "Handed"}});
    clock.advance(1);
    EXPECT_TRUE(ahead.is_initialized());
    EXPECT_EQ(ahead.loaded["dash_name"], key == "analysis_stored" ? "Stored" : "Handed");
    EXPECT_EQ(prefs.export_prefs(), before);
    // init_view() did request a save and a second has passed, so the request is being held back,
    // not merely waiting for its delay.
    EXPECT_EQ(ahead.saves, 0);
    // The first showing releases the held request, which then runs after the usual delay; this is
    // also what creates the entry for the missing key.
    ahead.on_enter();
    clock.advance(BaseConfigurableAnalysisPage::UPDATE_CONFIG_DELAY);
    EXPECT_EQ(ahead.saves, 1);
    EXPECT_TRUE(prefs.find_pref_dict("analysis", key));
  }
}

TEST_F(AnalysisPageTest, ChannelListsMergeByNameAndPagesWaitForTheirSource) {
  ChannelMeta speed5, speed7, rpm;
  speed5.name = "Speed";
  speed5.max = 200;
  speed7.name = "Speed";
  speed7.max = 300;
  rpm.name = "RPM";
  source.set_channel_list(5, {speed5, rpm});
  source.set_channel_list(7, {speed7});
  // The list under no session is the one used when a request names no laps, as the second request
  // below does.
  source.set_channel_list(std::nullopt, {rpm});
  FakeCell* a = cell_with(ANALOG_SPEED);
  page->add_lap(LAP1);
  page->add_lap(LAP2);
  ChannelMetaList got;
  a->on_request_available_channels(page->laps(), [&](const ChannelMetaList& l) { got = l; });
  // Three records become two: Speed from session 5 keeps the first place but takes the maximum 300
  // from session 7, and RPM follows.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "Speed");
  EXPECT_EQ(got[0].max_value(), 300) << "a later session's record replaces the metadata, not the position";
  a->on_request_available_channels({}, [&](const ChannelMetaList& l) { got = l; });
  EXPECT_EQ(got.size(), 1u);

  // With the source closed, entering makes the page visible but leaves it unbuilt. It keeps
  // waiting and builds within 0.1 s of the source opening, with no second on_enter().
  source.set_open(false);
  auto waiting = std::make_unique<FixtureLayout>();
  waiting->datastore = &source;
  waiting->on_enter();
  EXPECT_TRUE(waiting->is_visible());
  clock.advance(0.35);
  EXPECT_FALSE(waiting->is_initialized());
  source.set_open(true);
  clock.advance(0.1);
  EXPECT_TRUE(waiting->is_initialized());
}

TEST_F(AnalysisPageTest, RemovingAndRestackingCells) {
  QQuickItem frames(page.get());  // the layout's frame container, frontmost child
  std::vector<FakeCell*> cells;
  for (int i = 0; i < 3; ++i) {
    auto* f = new QQuickItem(&frames);
    f->setParent(&frames);
    FakeCell* c = cell_with(ANALOG_SPEED);
    // Sets only the visual parent; the page remains the owner. Restacking moves these frames, not
    // the cells within them.
    c->setParentItem(f);
    cells.push_back(c);
  }
  auto order = [&] {
    std::vector<FakeCell*> out;  // front to back
    // childItems() gives the frames from back to front, so walking it in reverse lists the
    // frontmost first.
    auto kids = frames.childItems();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      for (auto* c : cells) {
        if (c->parentItem() == *it) out.push_back(c);
      }
    }
    return out;
  };
  // Creating the cells asked for a save; letting it run first keeps it out of the count taken on
  // the next line.
  clock.advance(1);
  const int saved = page->saves;
  // cells[2] is frontmost.
  EXPECT_EQ(order(), (std::vector<FakeCell*>{cells[2], cells[1], cells[0]}));
  // Raising the frontmost and lowering the backmost have nowhere to go, so neither may request a
  // save.
  page->update_z_index(cells[2], "RAISE");
  page->update_z_index(cells[0], "LOWER");
  clock.advance(1);
  EXPECT_EQ(page->saves, saved) << "nothing moved, nothing saved";
  // From 2, 1, 0 the last cell jumps over both others to give 0, 2, 1; the LOWER after it moves
  // one place only, giving 2, 0, 1.
  page->update_z_index(cells[0], "RAISE TO TOP");
  EXPECT_EQ(order(), (std::vector<FakeCell*>{cells[0], cells[2], cells[1]}));
  page->update_z_index(cells[0], "LOWER");
  EXPECT_EQ(order(), (std::vector<FakeCell*>{cells[2], cells[0], cells[1]}));
  clock.advance(1);
  // Two moves close together share one save.
  EXPECT_EQ(page->saves, saved + 1);

  // Removal asks only for a cell with a gauge.
  std::vector<QString> asked;
  // Answers yes within the call, so the removal is complete when on_remove() returns.
  page->confirm = [&](const QString&, const QString& q, std::function<void(bool)> answer) {
    asked.push_back(q);
    answer(true);
  };
  cells[1]->on_remove();
  EXPECT_EQ(asked, std::vector<QString>{"Remove gauge?"});
  EXPECT_FALSE(cells[1]->has_current_gauge());
  EXPECT_EQ(page->cells().size(), 2u);
  // Has no gauge, so nothing would be lost: no question is asked, and its frame leaves the
  // container together with it.
  auto* bare = static_cast<FakeCell*>(page->create_analysis_widget());
  auto* frame = new QQuickItem(&frames);
  bare->setParentItem(frame);
  bare->on_remove();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(frame->parentItem(), nullptr);
}

TEST_F(AnalysisPageTest, PageConfigurationKeysAndTheBorderOverTheCells) {
  page->dash_type = "freeform";
  page->set_dash_name("Main");
  EXPECT_EQ(page->page_config_base(),
            Json::parse(R"({"locked": false, "dash_type": "freeform", "dash_name": "Main"})"))
      << "an unconstrained page is written without its ratio";
  // Defaults differ by key: a missing lock means unlocked, while a missing ratio leaves the
  // current one. The two calls here show one after the other.
  page->apply_page_config(Json::parse(R"({"locked": true, "dash_aspect_ratio": "4:3"})"));
  EXPECT_TRUE(page->locked());
  EXPECT_EQ(page->page_config_base()["dash_aspect_ratio"], "4:3");
  page->apply_page_config(Json::parse(R"({"dash_name": "Other"})"));
  EXPECT_FALSE(page->locked()) << "missing means unlocked";
  EXPECT_EQ(page->dash_aspect_ratio(), "4:3") << "missing keeps the current ratio";
  EXPECT_EQ(page->dash_name(), "Main") << "the host sets the name";

  // The border is a child drawn over everything; the frame container is still found as the frontmost.
  QQuickItem frames(page.get());
  EXPECT_EQ(page->gauge_container(), &frames);
}

// The box fills the width unless its height would then exceed the parent. For 16:9 in 800 by 600
// the height is 450 and fits; in 1600 by 600 it would be 900, so the height is held at 600 and the
// width becomes about 1066.7. The ratio 5:1 is not applied and gives the full area.
TEST(AnalysisPageSizing, AspectRatioBoxes) {
  struct Case {
    const char* ratio;
    QSizeF parent, page;
  };
  for (const auto& c : std::vector<Case>{{"16:9", {800, 600}, {800, 450}},
                                         {"16:9", {1600, 600}, {600 * 16.0 / 9.0, 600}},
                                         {"unconstrained", {800, 600}, {800, 600}},
                                         {"3:4", {800, 600}, {450, 600}},
                                         {"5:1", {800, 600}, {800, 600}}}) {
    const QSizeF s = AnalysisPage::fitted_size(c.ratio, c.parent);
    EXPECT_NEAR(s.width(), c.page.width(), 1e-9) << c.ratio;
    EXPECT_NEAR(s.height(), c.page.height(), 1e-9) << c.ratio;
  }
}

TEST(AnalysisPageCollection, OrderAndVisibleFanOut) {
  test::ScopedFrameClock clock;
  {
    // The pages are declared before the collection, so it is destroyed first and never points at a
    // page that is gone. The enclosing block ends before the clock does.
    AnalysisPage a, b, c, stranger;
    AnalysisPageCollection pages;
    pages.add_screen(&a);
    pages.add_screen(&b);
    pages.add_screen(&c);
    // The pages form a ring: after the last comes the first, and before the first the last. A page
    // that was not added has no neighbour and gives null.
    EXPECT_EQ(pages.get_next_screen(&c), &a);
    EXPECT_EQ(pages.get_previous_screen(&a), &c);
    EXPECT_EQ(pages.get_next_screen(&stranger), nullptr);
    pages.remove_screen(&b);
    // With b removed its neighbours become adjacent, so the page after a is c.
    EXPECT_EQ(pages.get_next_screen(&a), &c);
  }
}

}  // namespace analysis_page_test
}  // namespace velquist
