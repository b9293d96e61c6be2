// The laps fly-in's list on a store of two imported lapped sessions: restoring the stored selection, the
// limit of four laps, removing, reloading, deleting and renaming sessions, and the debounced save's text.
#include "analysis/session_list_model.h"

#include "datastore/caching_analysis_datastore.h"
#include "settings/system_settings.h"

#include "support/frame_clock.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <tuple>

#include <QTemporaryDir>

using namespace velquist;

namespace session_list_model_test {

// Exercises a SessionListModel against a datastore file and user preferences in a temporary
// directory, with two imported sessions to pick laps from. A test either stores a selection text
// and calls init_view, or appends sessions directly, and then moves the frame clock by hand,
// because restoring and the delayed save happen in later clock steps. Results are read back from
// the model, from the callbacks the fixture collects, from the log and from the stored preference,
// whose text is compared character for character. The model needs its datastore and settings
// pointers before it is used.
std::string log_fixture(const std::string& name) { return std::string(VELQUIST_FIXTURES_DIR) + "/datalog/" + name; }

class SessionListTest : public ::testing::Test {
 protected:
  // If the preferences do not load within 5 s, the assertion ends SetUp and gtest skips the test
  // body, so no test runs with a and b still 0 and the list unwired.
  void SetUp() override {
    const std::string root = dir.path().toStdString();
    settings = std::make_unique<SystemSettings>(root + "/data", VELQUIST_SOURCE_DIR, SystemSettings::PrefsFactory{},
                                                PlatformFolders{HostPlatform::Linux, root + "/home", {}, {}});
    ASSERT_TRUE(settings->userPrefs().wait_until_loaded(5.0));
    store.open_db(root + "/datastore.sq3");
    a = store.import_datalog(log_fixture("lapped_a.log"), "Session A");
    b = store.import_datalog(log_fixture("lapped_b.log"), "Session B");
    list.datastore = &store;
    list.settings = settings.get();
    list.toast = [this](const std::string& t) { toasts.push_back(t); };
    list.on_lap_selection.add([this](const SourceRef& r, bool on) { events.emplace_back(r.to_string(), on); });
    list.on_sessions_loaded.add([this](const std::vector<Session>& s) { loaded.push_back(s.size()); });
  }
  void TearDown() override {
    settings->userPrefs().wait_for_saves();
  }

  // Writes the same preference that init_view reads, so it has to be called before init_view.
  void store_selection(const std::string& text) {
    settings->userPrefs().set_pref(SessionListModel::PREFS_SECTION, SessionListModel::PREFS_OPTION, text);
  }
  // The "" default means nothing was ever saved, which differs from a saved empty list,
  // {"sessions": {}}.
  std::string stored() const {
    return settings->userPrefs().get_pref(SessionListModel::PREFS_SECTION, SessionListModel::PREFS_OPTION, "");
  }
  std::string ref(long long lap, std::int64_t session) const { return SourceRef(lap, session).to_string(); }
  // Keeps the model's order, which the tests compare as well as the contents.
  std::vector<std::string> selected() const {
    std::vector<std::string> out;
    for (const auto& r : list.get_selected_laps()) out.push_back(r.to_string());
    return out;
  }
  // Lists both sessions at once and selects laps as a user would.
  void list_both() {
    // Session a goes in before b, and the expected save texts list them in that order.
    list.append_session(*store.get_session_by_id(a));
    list.append_session(*store.get_session_by_id(b));
  }
  // Items have ids of their own, apart from the session ids, and the model's calls take the item
  // id.
  int item_of(std::int64_t session) const {
    for (const auto& i : list.items()) {
      if (i.session.session_id == session) return i.id;
    }
    // 0 stands for a session that is not listed; check() and checked() use the item without
    // testing for this, so they need a listed session.
    return 0;
  }
  // Checks or unchecks the row of that lap (the fixtures' sessions begin on lap 1).
  void check(std::int64_t session, long long lap, bool on = true) {
    // set_row_checked takes a row's position, not its lap number, so the lap is first looked up
    // among the rows.
    const auto* item = list.item(item_of(session));
    for (std::size_t i = 0; i < item->rows.size(); ++i) {
      if (item->rows[i].ref.lap() == lap) return list.set_row_checked(item->id, i, on);
    }
    ADD_FAILURE() << "no row for lap " << lap;
  }
  // Gives false for a lap without a row too, so a false result alone does not prove that the row
  // exists.
  bool checked(std::int64_t session, long long lap) {
    for (const auto& row : list.item(item_of(session))->rows) {
      if (row.ref.lap() == lap) return row.active;
    }
    return false;
  }
  // Counts log lines since the test began, so it depends on the exact wording of the model's save
  // message.
  std::size_t saves() const { return log.starting_with("SessionListView: saved selection: ").size(); }

  // Members are destroyed in reverse order, so this order matters: the list goes before the store
  // and settings it points to, which it may still need for a last save, and those go before the
  // directory holding their files.
  test::LogCapture log{spdlog::level::debug};
  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  CachingAnalysisDatastore store{VELQUIST_SOURCE_DIR};
  SessionListModel list;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::vector<std::string> toasts;
  // One entry per announcement, repeats included, with true for selected and false for deselected.
  std::vector<std::pair<std::string, bool>> events;
  std::vector<std::size_t> loaded;
};

TEST_F(SessionListTest, RestoreKeepsStoredSessionsInOrderAndTheFirstFourLaps) {
  // Session b first; a session that no longer exists and a key that is no id are dropped; 3.0 is lap 3.
  store_selection("{\"sessions\": {\"" + std::to_string(b) + "\": {\"selected_laps\": [2, 1]}, \"999\": " +
                  "{\"selected_laps\": [1]}, \"x\": {\"selected_laps\": [1]}, \"" + std::to_string(a) +
                  "\": {\"selected_laps\": [3.0, 1, 2]}}}");
  // The stored text offers five usable laps: two of b, then three of a. With four places, b's 2
  // and 1 and a's 3 and 1 fit, and a's lap 2 is left out.
  list.init_view();
  EXPECT_EQ(list.session_count(), 0u) << "nothing happens inside the call";
  clock.advance(0.1);
  EXPECT_EQ(list.session_count(), 1u) << "one session per step";
  clock.advance(0.1);
  EXPECT_EQ(list.session_count(), 2u);
  // Both sessions are listed by now, but the end of loading is announced in a later step.
  EXPECT_TRUE(loaded.empty());
  clock.advance(0.5);
  EXPECT_EQ(list.sessions()[0].session_id, b);
  // Lap 2 of b comes before lap 1: the order is that of the stored selection, not of the rows.
  EXPECT_EQ(selected(), (std::vector<std::string>{ref(2, b), ref(1, b), ref(3, a), ref(1, a)}));
  EXPECT_EQ(loaded, (std::vector<std::size_t>{2}));
  EXPECT_EQ(list.message(), "");
  // Each program selection is announced at once and again on the next frame (listeners ignore repeats).
  EXPECT_EQ(std::count(events.begin(), events.end(), std::pair{ref(3, a), true}), 2);
  clock.advance(1.0);
  // The restored list is written back cleaned up: "999", "x" and the fifth lap are gone, and 3.0
  // has become 3.
  EXPECT_EQ(stored(), "{\"sessions\": {\"" + std::to_string(b) + "\": {\"selected_laps\": [2, 1]}, \"" +
                          std::to_string(a) + "\": {\"selected_laps\": [3, 1]}}}");
}

TEST_F(SessionListTest, AnUnreadableSelectionStartsEmptyAndIsReplacedByTheNextSave) {
  // Three ways to fail: text that is not JSON, JSON whose top level is no object, and an object
  // whose "sessions" is a number.
  for (const std::string bad : {"{not json", "[1, 2]", "{\"sessions\": 3}"}) {
    SCOPED_TRACE(bad);
    SessionListModel fresh;
    fresh.datastore = &store;
    fresh.settings = settings.get();
    int loads = 0;
    fresh.on_sessions_loaded.add([&](const std::vector<Session>&) { ++loads; });
    store_selection(bad);
    fresh.init_view();
    // One second covers both the load and the delayed save that follows it.
    clock.advance(1.0);
    // Loading is announced even when there is nothing to load, so listeners need not treat a bad
    // selection as a special case.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(fresh.session_count(), 0u);
    EXPECT_EQ(fresh.message(), SessionListModel::EMPTY_MESSAGE);
    EXPECT_EQ(stored(), "{\"sessions\": {}}");
  }
  SessionListModel unwired;
  EXPECT_THROW(unwired.init_view(), std::runtime_error);
  EXPECT_TRUE(log.contains("SessionListView: init_view failed, missing settings or datastore object"));
}

TEST_F(SessionListTest, AFifthLapIsRefusedWithAToastAndStaysUnchecked) {
  list_both();
  check(a, 1);
  check(a, 2);
  check(a, 3);
  check(b, 1);
  // Lets announcements due on the next frame arrive before the clear, so that events then holds
  // just what the refused lap causes.
  clock.tick();
  events.clear();
  check(b, 2);
  // Compared before select_lap is called below, so this covers the toast for a checked row and
  // says nothing about one for a selection by program.
  EXPECT_EQ(toasts, (std::vector<std::string>{"Max laps selected"}));
  EXPECT_EQ(list.selected_count(), 4u);
  EXPECT_FALSE(checked(b, 2));
  // By program too.
  list.select_lap(b, 2, true);
  EXPECT_EQ(list.selected_count(), 4u);
  EXPECT_FALSE(checked(b, 2));
  clock.tick();
  for (const auto& [lap, on] : events) EXPECT_FALSE(on) << lap << ": only deselections of the refused laps";
  // Unchecking frees a place.
  check(a, 1, false);
  check(b, 2);
  // The remaining laps keep their order and the new one joins at the end.
  EXPECT_EQ(selected(), (std::vector<std::string>{ref(2, a), ref(3, a), ref(1, b), ref(2, b)}));
}

TEST_F(SessionListTest, RemovingASessionDeselectsItsLapsAndLaterReloadsOrDeletesChangeNothing) {
  list_both();
  check(a, 1);
  check(b, 2);
  check(a, 3);
  clock.tick();
  events.clear();
  list.remove_item(item_of(a));
  // No clock step is needed: both deselections are announced inside remove_item.
  EXPECT_EQ(events, (std::vector<std::pair<std::string, bool>>{{ref(1, a), false}, {ref(3, a), false}}));
  EXPECT_EQ(selected(), (std::vector<std::string>{ref(2, b)}));
  clock.advance(1.0);
  EXPECT_EQ(stored(), "{\"sessions\": {\"" + std::to_string(b) + "\": {\"selected_laps\": [2]}}}");
  // Removing the item took the session off the list but not out of the store, so its record can
  // still be read here.
  const Session removed = *store.get_session_by_id(a);
  list.reload_session(removed);
  EXPECT_FALSE(list.session_deleted(removed));
  EXPECT_EQ(list.session_count(), 1u);

  // A listed session reloads with none of its laps selected; a deleted one leaves the list.
  list.reload_session(*store.get_session_by_id(b));
  EXPECT_EQ(list.session_count(), 1u);
  EXPECT_EQ(list.selected_count(), 0u);
  // session_deleted changes the list and reports whether the session was on it; the store still
  // holds b, as the argument shows.
  EXPECT_TRUE(list.session_deleted(*store.get_session_by_id(b)));
  EXPECT_EQ(list.message(), SessionListModel::EMPTY_MESSAGE);
}

TEST_F(SessionListTest, QuickChangesAreSavedOnceASecondAfterTheLast) {
  list_both();
  clock.advance(0.5);
  for (int i = 0; i < 10; ++i) {
    // Even steps check the lap and odd ones uncheck it, so the last step, i = 9, leaves nothing
    // selected. Each change comes 0.5 s after the one before and puts the save off again.
    check(a, 1, i % 2 == 0);
    clock.advance(0.5);
  }
  EXPECT_EQ(saves(), 0u);
  // The last change is already 0.5 s old, so this makes 0.99 s, just short of the delay, and the
  // next 0.02 s makes 1.01 s.
  clock.advance(0.49);
  EXPECT_EQ(saves(), 0u);
  clock.advance(0.02);
  EXPECT_EQ(saves(), 1u);
  // A session with no selected laps is still saved, with an empty list, so it is listed again on
  // the next start.
  EXPECT_EQ(stored(), "{\"sessions\": {\"" + std::to_string(a) + "\": {\"selected_laps\": []}, \"" +
                          std::to_string(b) + "\": {\"selected_laps\": []}}}");
}

// A change whose save was still put off when the program quit (the frame clock stopped) is saved as the
// list goes.
TEST_F(SessionListTest, AChangeNotYetSavedIsSavedAsTheListGoes) {
  // Declared outside the block because the expected text needs the lap after the model and its
  // items are gone.
  long long lap = 0;
  {
    SessionListModel quitting;
    quitting.datastore = &store;
    quitting.settings = settings.get();
    quitting.append_session(*store.get_session_by_id(a));
    const SessionListItem& item = quitting.items().front();
    lap = item.rows.front().ref.lap();
    quitting.set_row_checked(item.id, 0, true);
    clock.advance(0.5);
    EXPECT_EQ(saves(), 0u);
  }
  // The clock has not moved since the check for 0 saves, so this save comes from the model's
  // destruction.
  EXPECT_EQ(saves(), 1u);
  EXPECT_EQ(stored(), "{\"sessions\": {\"" + std::to_string(a) + "\": {\"selected_laps\": [" + std::to_string(lap) + "]}}}");
}

TEST_F(SessionListTest, RowsNamesAndHeights) {
  const auto empty = store.create_session("No laps");
  list_both();
  list.append_session(*store.get_session_by_id(empty));
  EXPECT_TRUE(list.item(item_of(empty))->rows.empty()) << "shown as No Laps";
  const auto& rows = list.item(item_of(b))->rows;
  ASSERT_EQ(rows.size(), 2u) << "lap 1 and the unfinished lap 2; the recording began on lap 1";
  EXPECT_EQ(rows[0].label().substr(0, 5), "1 :: ");
  EXPECT_EQ(rows[1].label(), "2 :: --:--.---");
  EXPECT_EQ(list.item(item_of(b))->get_all_laps(), (std::vector<SourceRef>{SourceRef(1, b), SourceRef(2, b)}));

  // A lap whose recording began after its line (ElapsedTime at 12 s on its first sample) is marked: its time
  // covers more than its samples.
  ChannelMetaMap metas;
  for (const char* name : {"CurrentLap", "LapCount", "LapTime", "ElapsedTime"}) metas[name].name = name;
  const auto mid = store.init_session("Mid-lap", metas);
  // Times are in minutes. Lap 3 is labelled 1:00.00 from the LapTime of 1.0 on lap 4's sample, not
  // from its own sample's 0.95; its ElapsedTime of 0.2 is the 12 s that makes it partial. No later
  // sample gives lap 4 a time.
  for (const auto& [lap, time, elapsed] : {std::tuple{3.0, 0.95, 0.2}, std::tuple{4.0, 1.0, 0.0}}) {
    ChannelValueMap v;
    v["CurrentLap"] = lap;
    v["LapCount"] = lap - 1;
    v["LapTime"] = time;
    v["ElapsedTime"] = elapsed;
    store.insert_sample_nocommit(v, mid);
  }
  store.commit();
  list.append_session(*store.get_session_by_id(mid));
  const auto& mid_rows = list.item(item_of(mid))->rows;
  ASSERT_EQ(mid_rows.size(), 2u);
  EXPECT_EQ(mid_rows[0].label(), "3 :: 1:00.00 (partial)");
  EXPECT_EQ(mid_rows[1].label(), "4 :: --:--.---");
  // Takes this session out again, so the heights below count three headers: a, b and the session
  // without laps.
  EXPECT_TRUE(list.session_deleted(*store.get_session_by_id(mid)));

  Session renamed = *store.get_session_by_id(b);
  renamed.name = "Renamed";
  // Changes the name in the list alone; the store gets it further down.
  list.update_session(renamed);
  EXPECT_EQ(list.item(item_of(b))->session.name, "Renamed");

  EXPECT_EQ(list.accordion_height(30, 40), 3 * 30 + 2 * 40);
  list.set_collapsed(item_of(a), false);
  EXPECT_EQ(list.accordion_height(30, 40), 3 * 30 + (3 + 1) * 40);
  list.set_collapsed(item_of(b), false);
  EXPECT_TRUE(list.item(item_of(a))->collapsed) << "one item expanded at a time";
  // An expanded item takes one row height more than it has laps: for b, 90 + (2 + 1) * 40 = 210.
  EXPECT_EQ(list.accordion_height(30, 40), 3 * 30 + (2 + 1) * 40);

  std::vector<std::string> edited;
  list.on_edit_session.add([&](const Session& s) { edited.push_back(s.name); });
  // Has to come before edit_item, which hands listeners the store's record, not the list's already
  // renamed copy.
  store.update_session(renamed);
  list.edit_item(item_of(b));
  EXPECT_EQ(edited, (std::vector<std::string>{"Renamed"})) << "the record read again from the store";
}

}  // namespace session_list_model_test
