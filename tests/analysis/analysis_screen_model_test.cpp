// The analysis screen's logic on a store of two imported lapped sessions, with recording stand-in pages:
// waiting for the store, restoring pages from the defaults and the section, arrows and current page, laps
// reaching every page with their ElapsedTime for playback, the same laps after a restart, playback routing.
#include "analysis/analysis_screen_model.h"

#include "datastore/caching_analysis_datastore.h"
#include "settings/system_settings.h"
#include "util/colorsequence.h"

#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <regex>

using namespace velquist;

namespace analysis_screen_model_test {

std::string log_fixture(const std::string& name) { return std::string(VELQUIST_FIXTURES_DIR) + "/datalog/" + name; }

// A page that records what the screen asks of it.
struct RecordingPage : AnalysisScreenPage {
  explicit RecordingPage(AnalysisPageSpec spec) : spec(std::move(spec)) {}
  void on_enter() override { visible = true; }
  void on_exit() override { visible = false; }
  void add_lap(const SourceRef& lap) override {
    if (std::find(laps.begin(), laps.end(), lap) == laps.end()) laps.push_back(lap);
  }
  void remove_lap(const SourceRef& lap) override { std::erase(laps, lap); }
  void update_index_mark(const SourceRef& lap, std::optional<long long> index) override {
    marks.push_back(lap.to_string() + "@" + std::to_string(index.value_or(-1)));
  }
  void update_cursor_time(double time) override { marks.push_back("at " + std::to_string(time)); }
  void update_gauge_state(const std::string& state) override { states.push_back(state); }
  void session_updated() override { ++refreshes; }
  void schedule_save_config() override { ++saves; }
  void build_ahead(const Json& entry) override { built_ahead_from = entry; }
  bool locked() const override { return is_locked; }
  void set_locked(bool l) override { is_locked = l; }
  std::string dash_name() const override { return spec.dash_name; }
  bool is_visible() const override { return visible; }

  AnalysisPageSpec spec;
  bool visible = false;
  bool is_locked = true;
  std::vector<SourceRef> laps;
  std::vector<std::string> marks;
  std::vector<std::string> states;
  int refreshes = 0;
  int saves = 0;
  std::optional<Json> built_ahead_from;
};

class AnalysisScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = dir.path().toStdString();
    settings = std::make_unique<SystemSettings>(root + "/data", VELQUIST_SOURCE_DIR, SystemSettings::PrefsFactory{},
                                                PlatformFolders{HostPlatform::Linux, root + "/home", {}, {}});
    ASSERT_TRUE(settings->userPrefs().wait_until_loaded(5.0));
  }
  void TearDown() override {
    screen.reset();
    settings->userPrefs().wait_for_saves();
  }
  void open_store() {
    store.open_db(dir.path().toStdString() + "/datastore.sq3");
    a = store.import_datalog(log_fixture("lapped_a.log"), "Session A");
    b = store.import_datalog(log_fixture("lapped_b.log"), "Session B");
  }

  AnalysisScreenModel::Host host() {
    AnalysisScreenModel::Host h;
    h.create_page = [](const AnalysisPageSpec& spec) -> std::unique_ptr<AnalysisScreenPage> {
      if (spec.dash_type != "flowgauge" && spec.dash_type != "freeform") return nullptr;
      return std::make_unique<RecordingPage>(spec);
    };
    h.add_to_carousel = [this](AnalysisScreenPage& p) { carousel.push_back(static_cast<RecordingPage&>(p).spec.page_key); };
    h.load_slide = [this](AnalysisScreenPage& p, const std::string& dir) {
      slides.push_back(static_cast<RecordingPage&>(p).spec.page_key + " " + dir);
    };
    h.toast = [this](const std::string& t) { toasts.push_back(t); };
    h.notice = [this](const std::string& key, const std::string& t) {
      EXPECT_EQ(key, AnalysisScreenModel::STORE_NOTICE);
      toasts.push_back(t);
    };
    h.withdraw_notice = [this](const std::string& key) { withdrawn.push_back(key); };
    h.show_help = [this](const std::string& name) { helps.push_back(name); };
    h.playback_pause = [this] { playback.push_back("pause"); };
    h.playback_reset = [this] { playback.push_back("reset"); };
    h.playback_announce_again = [this] { playback.push_back("again"); };
    h.show_locked = [this](bool l) { badge = l; };
    return h;
  }
  void make_screen() { screen = std::make_unique<AnalysisScreenModel>(&store, settings.get(), host()); }
  // Lays out, enters and lets the session list restore.
  void start() {
    make_screen();
    screen->on_first_layout();
    screen->on_enter();
    clock.advance(3.0);
  }
  RecordingPage& page(std::size_t i) { return static_cast<RecordingPage&>(*screen->pages().at(i)); }
  std::vector<std::string> page_keys() {
    std::vector<std::string> out;
    for (const auto& p : screen->pages()) out.push_back(static_cast<RecordingPage&>(*p).spec.page_key);
    return out;
  }
  std::vector<std::string> section_keys() {
    std::vector<std::string> out;
    for (const auto& [k, v] : *settings->userPrefs().get_pref_section("analysis")) out.push_back(k);
    return out;
  }
  // Checks or unchecks the row of that lap (the fixtures' sessions begin on lap 1).
  void check(std::int64_t session, long long lap, bool on = true) {
    auto& list = screen->session_list();
    const auto* item = list.item(item_of(session));
    for (std::size_t i = 0; i < item->rows.size(); ++i) {
      if (item->rows[i].ref.lap() == lap) return list.set_row_checked(item->id, i, on);
    }
    ADD_FAILURE() << "no row for lap " << lap;
  }
  int item_of(std::int64_t session) {
    for (const auto& i : screen->session_list().items()) {
      if (i.session.session_id == session) return i.id;
    }
    return 0;
  }

  test::LogCapture log{spdlog::level::debug};
  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  CachingAnalysisDatastore store{VELQUIST_SOURCE_DIR};
  std::unique_ptr<AnalysisScreenModel> screen;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::vector<std::string> slides, toasts, withdrawn, helps, playback, carousel;
  std::optional<bool> badge;
};

TEST_F(AnalysisScreenTest, TheScreenWaitsForTheStoreThenStartsTheListAndTheWelcome) {
  make_screen();
  screen->on_first_layout();
  EXPECT_EQ(toasts, (std::vector<std::string>{"Please Wait: "}));
  EXPECT_EQ(screen->session_list().message(), AnalysisScreenModel::WAITING_FOR_STORE) << "no session offered yet";
  clock.advance(0.5);
  clock.advance(0.5);
  EXPECT_EQ(toasts.size(), 3u) << "every 0.5 s while the store is closed";
  EXPECT_TRUE(withdrawn.empty());
  open_store();
  clock.advance(0.5);
  EXPECT_EQ(withdrawn, std::vector<std::string>{AnalysisScreenModel::STORE_NOTICE}) << "the wait is over";
  EXPECT_TRUE(helps.empty());
  clock.advance(0.5);
  EXPECT_EQ(screen->session_list().message(), SessionListModel::EMPTY_MESSAGE);
  clock.advance(0.5);
  EXPECT_EQ(helps, (std::vector<std::string>{"analysis_welcome"}));
}

TEST_F(AnalysisScreenTest, AStoreThatFailedToOpenShowsOneErrorWithItsReason) {
  const std::string path = dir.path().toStdString() + "/not_a_database.sq3";
  std::ofstream(path, std::ios::binary) << std::string(4096, 'g');
  EXPECT_ANY_THROW(store.open_db(path));
  make_screen();
  screen->on_first_layout();
  clock.advance(5.0);
  EXPECT_EQ(toasts, (std::vector<std::string>{"The session store could not be opened: file is not a database"}));
  EXPECT_EQ(screen->session_list().message(), toasts.front()) << "the laps panel says why, and offers nothing";
}

TEST_F(AnalysisScreenTest, AnEmptySectionIsFilledFromTheDefaultsAndTheFirstPageIsCurrent) {
  open_store();
  start();
  EXPECT_EQ(section_keys(), (std::vector<std::string>{"analysis_00_speed_rpm", "analysis_01_gforce_pedals"}));
  EXPECT_EQ(page_keys(), section_keys());
  EXPECT_EQ(page(0).spec.dash_name, "Speed & RPM");
  EXPECT_EQ(screen->current_screen(), &page(0));
  EXPECT_TRUE(page(0).visible);
  EXPECT_FALSE(page(1).visible);
  EXPECT_EQ(toasts.front(), "Speed & RPM");
  EXPECT_EQ(badge, true);

  // Arrows wrap both ways; the left page leaves, the new one enters.
  screen->previous_page();
  EXPECT_EQ(screen->current_screen(), &page(1));
  EXPECT_FALSE(page(0).visible);
  screen->next_page();
  EXPECT_EQ(screen->current_screen(), &page(0));
  EXPECT_EQ(slides, (std::vector<std::string>{"analysis_01_gforce_pedals prev", "analysis_00_speed_rpm next"}));
  screen->toggle_lock();
  EXPECT_FALSE(page(0).locked());
  EXPECT_EQ(badge, false);
}

TEST_F(AnalysisScreenTest, FirstUsePagesComeInTheDefaultsFilesOrderNotTheKeysSortedOrder) {
  // A base folder with the shipped resources, but defaults that name their pages against the alphabet.
  QTemporaryDir base;
  const std::filesystem::path resource = std::filesystem::path(base.path().toStdString()) / "resource";
  std::filesystem::create_directories(resource / "defaults");
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VELQUIST_SOURCE_DIR) / "resource")) {
    if (entry.path().filename() != "defaults") std::filesystem::create_symlink(entry.path(), resource / entry.path().filename());
  }
  const std::filesystem::path defaults = std::filesystem::path(base.path().toStdString()) / AnalysisScreenModel::DEFAULTS_FILE;
  std::ofstream(defaults) << R"({"z_laps": {"dash_type": "flowgauge", "dash_name": "Laps"},
                                         "m_grip": {"dash_type": "freeform", "dash_name": "Grip"},
                                         "a_brakes": {"dash_type": "flowgauge", "dash_name": "Brakes"}})";
  const std::string root = dir.path().toStdString();
  settings = std::make_unique<SystemSettings>(root + "/data2", base.path().toStdString(), SystemSettings::PrefsFactory{},
                                              PlatformFolders{HostPlatform::Linux, root + "/home2", {}, {}});
  ASSERT_TRUE(settings->userPrefs().wait_until_loaded(5.0));
  open_store();
  start();
  EXPECT_EQ(page_keys(), (std::vector<std::string>{"z_laps", "m_grip", "a_brakes"}));
  EXPECT_EQ(screen->current_screen(), &page(0));
  EXPECT_EQ(toasts.front(), "Laps");
}

TEST_F(AnalysisScreenTest, UnknownPageTypesLoseTheirKeysAndABlankPageIsMade) {
  open_store();
  settings->userPrefs().set_pref_dict("analysis", "analysis_old", Json{{"dash_type", "sparkline"}, {"dash_name", "Old"}});
  start();
  ASSERT_EQ(screen->pages().size(), 1u);
  EXPECT_TRUE(log.contains("AnalysisView: could not restore unknown dashboard type sparkline"));
  EXPECT_TRUE(section_keys().empty()) << "the page writes its own entry once initialised";
  EXPECT_EQ(page(0).spec.dash_type, "flowgauge");
  EXPECT_EQ(page(0).spec.dash_name, "Analysis");
  EXPECT_FALSE(page(0).locked());
  EXPECT_EQ(page(0).saves, 1);
  EXPECT_TRUE(std::regex_match(page(0).spec.page_key,
                               std::regex("analysis_[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << page(0).spec.page_key;
  // With one page the arrows leave it current.
  screen->next_page();
  screen->previous_page();
  EXPECT_EQ(screen->current_screen(), &page(0));
  EXPECT_NE(AnalysisScreenModel::new_page_key(), AnalysisScreenModel::new_page_key());
}

// Built ahead while the screen is hidden: the pages, nothing stored, nothing shown; the first entry
// restores as ever and takes those very pages.
TEST_F(AnalysisScreenTest, PagesBuiltAheadStoreNothingAndAreTheOnesTheFirstEntryShows) {
  open_store();
  make_screen();
  screen->prepare_pages();
  const std::vector<std::string> defaults{"analysis_00_speed_rpm", "analysis_01_gforce_pedals"};
  EXPECT_EQ(page_keys(), defaults);
  EXPECT_FALSE(page(0).built_ahead_from) << "the first page's gauges come on a turn of their own";
  screen->prepare_first_page();
  EXPECT_TRUE(carousel.empty()) << "out of the window until shown";
  EXPECT_TRUE(section_keys().empty()) << "the defaults are stored by the first entry";
  EXPECT_FALSE(screen->initialized());
  EXPECT_EQ(screen->current_screen(), nullptr);
  EXPECT_TRUE(toasts.empty());
  EXPECT_FALSE(log.contains("AnalysisView: Initialization"));
  // The first page builds its gauges from the defaults' entry, the other on its first showing.
  ASSERT_TRUE(page(0).built_ahead_from);
  EXPECT_EQ(page(0).built_ahead_from->value("dash_name", std::string()), "Speed & RPM");
  EXPECT_FALSE(page(1).built_ahead_from);
  const AnalysisScreenPage* first = &page(0);

  screen->on_first_layout();
  screen->on_enter();
  clock.advance(3.0);
  EXPECT_TRUE(log.contains("AnalysisView: Loading view defaults"));
  EXPECT_EQ(section_keys(), defaults);
  ASSERT_EQ(page_keys(), defaults);
  EXPECT_EQ(&page(0), first) << "the page built ahead is the one shown";
  EXPECT_EQ(carousel, defaults);
  EXPECT_EQ(screen->current_screen(), first);
  EXPECT_TRUE(page(0).visible);
  EXPECT_EQ(toasts.front(), "Speed & RPM");
}

// The section changed between the building ahead and the first entry: the entry builds from what it
// holds then; an unknown page type loses its key only then.
TEST_F(AnalysisScreenTest, ASectionChangedAfterTheBuildingAheadIsRestoredAsItIsAtTheFirstEntry) {
  open_store();
  auto& prefs = settings->userPrefs();
  prefs.set_pref_dict("analysis", "analysis_a", Json{{"dash_type", "flowgauge"}, {"dash_name", "A"}});
  prefs.set_pref_dict("analysis", "analysis_old", Json{{"dash_type", "sparkline"}, {"dash_name", "Old"}});
  make_screen();
  screen->prepare_pages();
  screen->prepare_first_page();
  EXPECT_EQ(page_keys(), (std::vector<std::string>{"analysis_a"}));
  ASSERT_TRUE(page(0).built_ahead_from) << "the first page of a known type";
  EXPECT_EQ(page(0).built_ahead_from->value("dash_name", std::string()), "A");
  EXPECT_EQ(section_keys(), (std::vector<std::string>{"analysis_a", "analysis_old"}));
  EXPECT_FALSE(log.contains("could not restore"));

  prefs.set_pref_dict("analysis", "analysis_b", Json{{"dash_type", "freeform"}, {"dash_name", "B"}});
  screen->on_first_layout();
  screen->on_enter();
  EXPECT_EQ(page_keys(), (std::vector<std::string>{"analysis_a", "analysis_b"}));
  EXPECT_EQ(section_keys(), (std::vector<std::string>{"analysis_a", "analysis_b"}));
  EXPECT_TRUE(log.contains("AnalysisView: could not restore unknown dashboard type sparkline"));
  EXPECT_EQ(screen->current_screen(), &page(0));
  EXPECT_TRUE(page(0).visible);
}

TEST_F(AnalysisScreenTest, SelectedLapsReachEveryPageWithTheirElapsedTimesAndComeBackAfterARestart) {
  open_store();
  start();
  auto& list = screen->session_list();
  list.append_session(*store.get_session_by_id(a));
  list.append_session(*store.get_session_by_id(b));
  check(a, 2, true);
  check(b, 1, true);
  check(a, 1, true);
  clock.tick();
  ASSERT_TRUE(store.wait_reader_idle(30));
  clock.tick();
  const std::vector<SourceRef> chosen{SourceRef(2, a), SourceRef(1, b), SourceRef(1, a)};
  for (std::size_t i = 0; i < screen->pages().size(); ++i) EXPECT_EQ(page(i).laps, chosen) << i;
  ASSERT_EQ(screen->laps_elapsed_times().size(), 3u);
  const auto& times = screen->laps_elapsed_times().at(SourceRef(1, b).to_string());
  EXPECT_EQ(times.size(), 3u) << "one per sample; lap 2 begins where LapTime shows its line, a row early";
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

  // Deselecting removes the lap everywhere; a page made afterwards starts with the remaining laps.
  check(a, 2, false);
  clock.tick();
  EXPECT_EQ(page(1).laps, (std::vector<SourceRef>{SourceRef(1, b), SourceRef(1, a)}));
  EXPECT_FALSE(screen->laps_elapsed_times().count(SourceRef(2, a).to_string()));
  auto* preset = screen->add_page_from_preset(Json{{"dash_type", "freeform"}, {"dash_name", "Mine"}, {"gauges", Json::array()}});
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(static_cast<RecordingPage*>(preset)->laps.size(), 2u);
  EXPECT_EQ(screen->current_screen(), preset);
  EXPECT_TRUE(static_cast<RecordingPage*>(preset)->spec.preset_config);

  // A fifth lap is refused.
  check(a, 2, true);
  check(a, 3, true);
  check(b, 2, true);
  EXPECT_EQ(toasts.back(), "Max laps selected");
  clock.advance(1.5);  // the selection is saved a second after the last change

  // The next start finds the same laps selected on every page.
  screen.reset();
  start();
  // Stored by session in list order, each session's laps in selection order.
  const std::vector<SourceRef> again{SourceRef(1, a), SourceRef(2, a), SourceRef(3, a), SourceRef(1, b)};
  EXPECT_EQ(screen->session_list().get_selected_laps(), again);
  clock.tick();
  for (std::size_t i = 0; i < screen->pages().size(); ++i) EXPECT_EQ(page(i).laps, again) << i;
}

// The pages' gauges ask for lap and channel colours as their data arrives, in no fixed order; a lap's
// colour is settled as it is selected, so the same laps chosen the same way look the same every run.
TEST_F(AnalysisScreenTest, LapsTakeTheirColoursInTheOrderTheyAreSelected) {
  store.open_db(dir.path().toStdString() + "/datastore.sq3");
  // Colours are kept for the whole process: sessions numbered past those of the other tests give laps
  // no colour was asked for yet.
  for (int i = 0; i < 40; ++i) store.create_session("filler");
  const auto c = store.import_datalog(log_fixture("lapped_a.log"), "Session C");
  const auto d = store.import_datalog(log_fixture("lapped_b.log"), "Session D");
  start();
  screen->session_list().append_session(*store.get_session_by_id(c));
  screen->session_list().append_session(*store.get_session_by_id(d));
  ColorSequence pages;  // the sequence the pages' gauges share
  pages.get_color("AnalysisScreenTest: a channel drawn before the laps");
  check(d, 2);
  check(c, 1);
  check(c, 2);
  clock.tick();  // the selections reach the screen on the next frame
  const std::vector<Rgba>& palette = pages.colors();
  EXPECT_EQ(pages.get_color(SourceRef(1, c).to_string()), palette[1]) << "asked for first, selected second";
  EXPECT_EQ(pages.get_color(SourceRef(2, d).to_string()), palette[0]);
  EXPECT_EQ(pages.get_color(SourceRef(2, c).to_string()), palette[2]);
}

TEST_F(AnalysisScreenTest, ALapWithoutElapsedTimeValuesGivesAnEmptyPlaybackList) {
  open_store();
  // A log without ElapsedTime: its lap's samples carry no value of it.
  const std::string bare = dir.path().toStdString() + "/bare.log";
  {
    std::ofstream out(bare);
    out << "\"Interval\"|\"ms\"|0|0|10|0,\"CurrentLap\"|\"\"|0|100|10|0,\"LapCount\"|\"\"|0|100|10|0,"
           "\"Speed\"|\"kph\"|0|300|10|1\n1000,1,0,90.0\n1100,1,0,91.0\n";
  }
  const std::int64_t c = store.import_datalog(bare, "Bare");
  start();
  screen->session_list().append_session(*store.get_session_by_id(a));
  screen->session_list().append_session(*store.get_session_by_id(c));
  check(c, 1);
  clock.tick();
  ASSERT_TRUE(store.wait_reader_idle(30));
  clock.tick();
  ASSERT_TRUE(screen->laps_elapsed_times().count(SourceRef(1, c).to_string()));
  EXPECT_TRUE(screen->laps_elapsed_times().at(SourceRef(1, c).to_string()).empty());
  // A lap deselected before its answer arrives is not kept.
  check(a, 1);
  check(a, 1, false);
  clock.tick();
  ASSERT_TRUE(store.wait_reader_idle(30));
  clock.tick();
  EXPECT_FALSE(screen->laps_elapsed_times().count(SourceRef(1, a).to_string()));
}

TEST_F(AnalysisScreenTest, PlaybackReachesOnlyTheVisiblePageAndThePageShownNextStartsThere) {
  open_store();
  start();
  screen->on_current_laps_indexes({{SourceRef(1, a), 7}, {SourceRef(1, b), std::nullopt}});
  screen->on_playback_state("play");
  EXPECT_EQ(page(0).marks, (std::vector<std::string>{SourceRef(1, a).to_string() + "@7", SourceRef(1, b).to_string() + "@-1"}));
  EXPECT_EQ(page(0).states, (std::vector<std::string>{"play"}));
  EXPECT_TRUE(page(1).marks.empty());
  EXPECT_TRUE(page(1).states.empty());
  screen->on_page_playback_state("pause");
  screen->on_page_playback_state("other");
  screen->on_page_playback_state();
  EXPECT_EQ(playback, (std::vector<std::string>{"pause", "pause", "reset"}));
  // A session edited (renamed): the pages refresh, and the playback pauses where it is and tells its
  // cursor again.
  screen->session_updated();
  EXPECT_EQ(page(0).refreshes + page(1).refreshes, 2);
  EXPECT_EQ(playback, (std::vector<std::string>{"pause", "pause", "reset", "pause", "again"}));

  // A page change hands the new page the playback's last position and moment, so its read-outs are filled
  // at once.
  screen->on_current_laps_indexes({{SourceRef(1, a), 9}});
  screen->on_cursor_time(0.25);
  EXPECT_EQ(page(0).marks.back(), "at " + std::to_string(0.25));
  screen->next_page();
  ASSERT_TRUE(page(1).visible);
  const std::vector<std::string> handed{SourceRef(1, a).to_string() + "@9", SourceRef(1, b).to_string() + "@-1",
                                        "at " + std::to_string(0.25)};
  EXPECT_EQ(page(1).marks, handed);
}

}  // namespace analysis_screen_model_test

namespace analysis_screen_model_test {

// A log of three timed laps with the given lap times (minutes); an empty list gives a log without laps.
std::string laps_log(const std::string& path, const std::vector<double>& lap_times, bool with_lap_time = true) {
  std::ofstream out(path);
  out << "\"Interval\"|\"ms\"|0|0|10|0,\"Utc\"|\"ms\"|0|0|10|0,\"CurrentLap\"|\"\"|0|100|10|0,\"LapCount\"|\"\"|0|100|10|0";
  if (with_lap_time) out << ",\"LapTime\"|\"min\"|0|10|10|4";
  out << ",\"Speed\"|\"kph\"|0|300|10|1\n";
  long long t = 1000;
  double last = 0;
  for (std::size_t lap = 0; lap <= lap_times.size(); ++lap) {
    for (int i = 0; i < 4; ++i, t += 100) {
      // The lap's time appears on its last sample, with the lap count it completes.
      const bool closes = lap < lap_times.size() && i == 3;
      if (closes) last = lap_times[lap];
      out << t << "," << 1700000000000LL + t << "," << (lap + 1) << "," << (closes ? lap + 1 : lap);
      if (with_lap_time) out << "," << last;
      out << "," << 100 + i << "\n";
    }
  }
  return path;
}

// The lap the screen suggested before it read the lap table: the LapCount of the sample with the smallest
// LapTime above zero, over the session's samples; lap 1 without one.
long long lap_of_the_smallest_lap_time(DataStore& store, std::int64_t session) {
  if (!store.session_has_laps(session)) return 1;
  try {
    const auto row = store.get_channel_min("LapTime", std::nullopt, {session}, {"LapCount"});
    if (row.size() > 1 && row[1]) return static_cast<long long>(std::llround(*row[1]));
  } catch (const InvalidChannelException&) {
  }
  return 1;
}

// Added with nothing selected, a session gets its fastest lap from the lap table: the lap the samples' own
// smallest lap time names, on every fixture. The table is read on the store's reader thread, never on the GUI
// thread.
TEST_F(AnalysisScreenTest, AnAddedSessionGetsItsFastestLapOrLapOneWhenNothingIsSelected) {
  open_store();
  start();
  const std::string d = dir.path().toStdString();
  struct Case {
    const char* what;
    std::string log;
    long long expected;
  };
  const std::vector<Case> cases{
      {"the second lap is the fastest", laps_log(d + "/fast2.log", {0.03, 0.02, 0.025}), 2},
      {"the last lap is the fastest", laps_log(d + "/fast3.log", {0.03, 0.04, 0.01}), 3},
      {"two laps equally fast", laps_log(d + "/tie.log", {0.03, 0.02, 0.02}), 2},
      {"no lap time above zero", laps_log(d + "/zero.log", {0, 0, 0}), 1},
      {"no laps at all", log_fixture("speed_only.log"), 1},
      {"a recorded session", log_fixture("lapped_a.log"), lap_of_the_smallest_lap_time(store, a)},
      {"another recorded session", log_fixture("lapped_b.log"), lap_of_the_smallest_lap_time(store, b)},
  };
  for (const auto& c : cases) {
    const std::int64_t id = store.import_datalog(c.log, c.what);
    EXPECT_EQ(lap_of_the_smallest_lap_time(store, id), c.expected) << c.what;

    {
      // The test holds the store (re-entrant for this thread only): the lap table is read by another thread,
      // which waits, so no frame brings a lap.
      auto held = store.lock();
      screen->add_session(*store.get_session_by_id(id));
      clock.tick();
      clock.tick();
      EXPECT_TRUE(screen->session_list().get_selected_laps().empty()) << c.what << ": read on the GUI thread";
    }
    ASSERT_TRUE(test::wait_until(
        [&] {
          clock.tick();
          return !screen->session_list().get_selected_laps().empty();
        },
        std::chrono::seconds(10), c.what));
    EXPECT_EQ(screen->session_list().get_selected_laps(), std::vector<SourceRef>{SourceRef(c.expected, id)}) << c.what;
    check(id, c.expected, false);
  }
  EXPECT_TRUE(log.contains_text("Convenience selected a suggested session"));

  // With a lap selected, a further session is listed and nothing more is selected.
  const Session first = *store.get_session_by_id(store.import_datalog(cases[0].log, "again"));
  screen->add_session(first);
  ASSERT_TRUE(store.wait_reader_idle(30));
  clock.tick();
  ASSERT_EQ(screen->session_list().selected_count(), 1u);
  const Session more = *store.get_session_by_id(store.import_datalog(cases[1].log, "more"));
  screen->add_session(more);
  ASSERT_TRUE(store.wait_reader_idle(30));
  clock.tick();
  EXPECT_EQ(screen->session_list().get_selected_laps(), std::vector<SourceRef>{SourceRef(2, first.session_id)});
}

TEST_F(AnalysisScreenTest, WithoutALapTimeChannelTheFirstLapIsSuggested) {
  // A store that never saw LapTime: no lap has a time.
  store.open_db(dir.path().toStdString() + "/datastore.sq3");
  start();
  const std::int64_t id = store.import_datalog(laps_log(dir.path().toStdString() + "/nolaptime.log", {0.03, 0.02}, false), "x");
  screen->add_session(*store.get_session_by_id(id));
  ASSERT_TRUE(store.wait_reader_idle(30));
  clock.tick();
  EXPECT_EQ(screen->session_list().get_selected_laps(), std::vector<SourceRef>{SourceRef(1, id)});
}

}  // namespace analysis_screen_model_test
