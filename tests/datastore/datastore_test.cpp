// The session store on real database files: opening and migrations, channel columns and lists, sessions,
// samples, queries, the lap cache, per-lap statistics and video links.
#include "datastore/datastore.h"

#include "support/channel_meta_builder.h"
#include "support/lap_drive.h"
#include "support/log_capture.h"
#include "support/previous_store.h"
#include "support/store_file.h"
#include "support/test_paths.h"
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

using namespace velquist;
namespace fs = std::filesystem;

namespace datastore_test {

ChannelMetaMap metas(const std::vector<Json>& records) {
  ChannelMetaMap out;
  for (const auto& r : records) {
    ChannelMeta m = test::meta(r);
    out[m.name] = m;
  }
  return out;
}

ChannelValueMap values(std::initializer_list<std::pair<const char*, double>> items) {
  ChannelValueMap out;
  for (const auto& [k, v] : items) out[k] = v;
  return out;
}

class DataStoreTest : public ::testing::Test {
 protected:
  std::string path() const { return tmp.path().toStdString() + "/datastore.sq3"; }

  void SetUp() override { store.open_db(path()); }

  std::set<std::string> columns() {
    auto db = SqliteDb::open(path());
    Statement st = db->prepare("PRAGMA table_info(datapoint)");
    std::set<std::string> out;
    while (st.step()) out.insert(st.column_text(1));
    return out;
  }

  std::int64_t count(const std::string& table, std::int64_t session_id) {
    auto db = SqliteDb::open(path());
    const std::string column = table == "session" ? "id" : "session_id";
    Statement st = table == "datapoint"
                       ? db->prepare("SELECT count(*) FROM datapoint WHERE sample_id NOT IN (SELECT id FROM sample)")
                       : db->prepare("SELECT count(*) FROM " + table + " WHERE " + column + " = ?");
    if (table != "datapoint") st.bind(1, session_id);
    st.step();
    return st.column_int(0);
  }

  // A recorded session: one sample per row of (CurrentLap, LapCount, LapTime, Speed).
  std::int64_t lap_session(const std::string& name, const std::vector<std::array<std::optional<double>, 4>>& rows) {
    const auto id = store.init_session(name, metas({{{"nm", "CurrentLap"}}, {{"nm", "LapCount"}}, {{"nm", "LapTime"}},
                                                    {{"nm", "Speed"}, {"max", 300}}}));
    for (const auto& r : rows) {
      ChannelValueMap v;
      const char* names[] = {"CurrentLap", "LapCount", "LapTime", "Speed"};
      for (int i = 0; i < 4; ++i) {
        if (r[i]) v[names[i]] = *r[i];
      }
      store.insert_sample_nocommit(v, id);
    }
    store.commit();
    return id;
  }

  QTemporaryDir tmp;
  DataStore store{VELQUIST_SOURCE_DIR};
};

TEST_F(DataStoreTest, ANewFileGetsTheSchemaTheRequiredColumnsAndAnEmptyChannelList) {
  EXPECT_TRUE(store.is_open());
  EXPECT_EQ(store.current_status_message(), "");
  EXPECT_TRUE(store.channel_list().empty());
  const auto cols = columns();
  for (const auto& c : DataStore::REQUIRED_DATAPOINT_COLUMNS) EXPECT_TRUE(cols.count(c)) << c;
  auto db = SqliteDb::open(path());
  Statement st = db->prepare("SELECT migration FROM sql_migration");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.column_text(0), "1-base");
  EXPECT_TRUE(store.get_sessions().empty());
}

TEST(DataStoreOpenTest, AFailingScriptFailsTheOpenAndALaterOpenRetriesIt) {
  QTemporaryDir base;
  const fs::path migrations = fs::path(base.path().toStdString()) / "resource" / "datastore" / "migrations";
  fs::create_directories(migrations);
  // The program's own migrations, then a failing one.
  for (const auto& entry : fs::directory_iterator(fs::path(VELQUIST_SOURCE_DIR) / "resource/datastore/migrations")) {
    fs::copy_file(entry.path(), migrations / entry.path().filename());
  }
  std::ofstream(migrations / "900-extra.sql") << "CREATE TABLE extra (a);\nINSERT INTO missing VALUES (1);\n";
  const std::string db = base.path().toStdString() + "/store.sq3";

  test::LogCapture log;
  DataStore store(base.path().toStdString());
  EXPECT_THROW(store.open_db(db), SqliteError);
  EXPECT_FALSE(store.is_open());
  EXPECT_EQ(store.current_status_message(), "Error initializing datastore");
  EXPECT_TRUE(log.contains_text("DataStore: Error initializing datastore: "));
  EXPECT_THROW(store.get_sessions(), DatastoreException) << "a closed store refuses work";

  std::ofstream(migrations / "900-extra.sql") << "CREATE TABLE extra (a);\n";
  store.open_db(db);
  EXPECT_TRUE(store.is_open());
  EXPECT_EQ(store.current_status_message(), "");
}

// A store this version cannot use is refused with the reason and left byte for byte as it was: one a
// newer version upgraded (its bookkeeping names a migration this version does not have), one that is
// no database at all.
TEST(DataStoreOpenTest, AStoreThisVersionCannotUseIsRefusedWithItsReasonAndLeftAlone) {
  QTemporaryDir dir;
  const std::string newer = dir.path().toStdString() + "/newer.sq3";
  {
    DataStore upgraded(VELQUIST_SOURCE_DIR);
    upgraded.open_db(newer);
    upgraded.create_session("kept");
    upgraded.close();
    auto db = SqliteDb::open(newer);
    db->exec("INSERT INTO sql_migration (migration, applied) VALUES ('2-tyre_temps', '2031-01-01 00:00:00.000000')");
    db->exec("CREATE TABLE tyre_temp (session_id INTEGER, corner INTEGER, value REAL)");
  }
  const std::string garbage = dir.path().toStdString() + "/garbage.sq3";
  std::ofstream(garbage, std::ios::binary) << std::string(4096, 'g');
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {newer, "it was written by a newer version of the application (unknown schema migrations: 2-tyre_temps)"},
      {garbage, "file is not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string bytes = test::read_file(c.path);
    const auto modified = fs::last_write_time(c.path);
    DataStore store(VELQUIST_SOURCE_DIR);
    try {
      store.open_db(c.path);
      ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.reason);
    }
    EXPECT_FALSE(store.is_open());
    EXPECT_TRUE(store.open_failed());
    EXPECT_EQ(store.open_error(), c.reason);
    EXPECT_EQ(store.current_status_message(), "Error initializing datastore");
    EXPECT_EQ(test::read_file(c.path), bytes);
    EXPECT_EQ(fs::last_write_time(c.path), modified);
  }
}

TEST_F(DataStoreTest, ChannelColumnsAreAddedOnceCaseInsensitivelyUnderTheirQuotedNames) {
  store.init_session("a", metas({{{"nm", "Speed"}}, {{"nm", " Oil\"Temp\" "}}, {{"nm", "CurrentLap"}}}));
  store.init_session("b", metas({{{"nm", "speed"}}}));
  const auto cols = columns();
  EXPECT_TRUE(cols.count("Speed"));
  EXPECT_FALSE(cols.count("speed"));
  EXPECT_TRUE(cols.count("OilTemp"));
  auto db = SqliteDb::open(path());
  Statement st = db->prepare("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'CurrentLap_index_id'");
  st.step();
  EXPECT_EQ(st.column_int(0), 1);
  EXPECT_EQ(DataStore::_scrub_sql_value(" Oil\"Temp\" "), "\"OilTemp\"");
  EXPECT_FALSE(DataStore::is_usable_channel_name(" \"\" "));
}

// A channel named like a key column of the datapoint table, in any letter case or behind the prefix
// itself, gets a column of its own; every other name keeps its plain column.
TEST_F(DataStoreTest, ChannelsNamedLikeAKeyColumnGetAColumnOfTheirOwn) {
  const std::pair<const char*, const char*> cases[] = {
      {"Id", "\"channel:Id\""},         {" ID ", "\"channel:ID\""},
      {"Sample_ID", "\"channel:Sample_ID\""}, {"channel:id", "\"channel:channel:id\""},
      {"Idx", "\"Idx\""},              {"channel:Speed", "\"channel:Speed\""},
      {"session_id", "\"session_id\""},
  };
  for (const auto& [name, column] : cases) EXPECT_EQ(DataStore::channel_column(name), column) << name;
}

// A store written while channels named id or sample_id shared the key columns: it opens, the channels get
// their own columns, a channel named id keeps the values it wrote into the row id, and one named sample_id
// (whose values the sample ids replaced) reads as empty rather than as sample ids. Channels named like a
// key column behind the prefix had their plain columns, one of which ("channel:id") is Id's column now:
// each keeps its values, the longest name's column moved first. Opening again changes nothing more.
TEST_F(DataStoreTest, AStoreWhoseChannelsSharedTheKeyColumnsReadsOn) {
  store.close();
  {
    auto db = SqliteDb::open(path());
    db->exec("INSERT INTO session (id, name, notes, date) VALUES (1, 'old', '', 0), (2, 'other', '', 0)");
    db->exec("INSERT INTO channel (session_id, name, units, min_value, max_value, sample_rate, smoothing, precision) "
             "VALUES (1, 'Id', 'A', 0, 100, 50, 1, 2), (1, 'sample_id', '', 0, 100, 50, 1, 2), "
             "(1, 'Speed', '', 0, 100, 50, 1, 2), (1, 'channel:id', '', 0, 100, 50, 1, 2), "
             "(1, 'channel:channel:id', '', 0, 100, 50, 1, 2), (2, 'Speed', '', 0, 100, 50, 1, 2)");
    db->exec("ALTER TABLE datapoint ADD \"Speed\" REAL");
    db->exec("ALTER TABLE datapoint ADD \"channel:id\" REAL");
    db->exec("ALTER TABLE datapoint ADD \"channel:channel:id\" REAL");
    db->exec("INSERT INTO sample (id, session_id) VALUES (1, 1), (2, 1), (3, 2)");
    db->exec("INSERT INTO datapoint (id, sample_id, \"Speed\", \"channel:id\", \"channel:channel:id\") VALUES "
             "(5, 1, 10, 0.5, 7.5), (9, 2, 11, 0.25, 8.5), (10, 3, 12, NULL, NULL)");
  }
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    store.open_db(path());
    EXPECT_EQ(store.query({1}, {"Id", "sample_id", "Speed", "channel:id", "channel:channel:id"}).fetch_records(),
              (std::vector<std::vector<DataValue>>{{1.0, 5.0, std::nullopt, 10.0, 0.5, 7.5},
                                                   {1.0, 9.0, std::nullopt, 11.0, 0.25, 8.5}}));
    EXPECT_EQ(store.query({2}, {"*"}).fetch_columns().at("Id"), (std::vector<DataValue>{std::nullopt}));
    store.close();
  }
  EXPECT_TRUE(columns().count("channel:Id"));
  EXPECT_TRUE(columns().count("channel:sample_id"));
  EXPECT_TRUE(columns().count("channel:channel:channel:id"));
}

TEST_F(DataStoreTest, ChannelListsPutIntervalAndUtcFirstAndTheMergedListKeepsTheWidestRange) {
  const auto id = store.init_session(
      "a", metas({{{"nm", "oil"}}, {{"nm", "Utc"}}, {{"nm", "AccelX"}}, {{"nm", "Interval"}}, {{"nm", "RPM"}, {"max", 80}}}));
  store.init_session("b", metas({{{"nm", "RPM"}, {"ut", "rpm"}, {"max", 100}, {"sr", 50}, {"prec", 1}}}));
  store.init_session("c", metas({{{"nm", "rpm"}}}));
  std::vector<std::string> names;
  for (const auto& c : store.get_channel_list(id)) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Interval", "Utc", "AccelX", "RPM", "oil"}));

  const DatalogChannel rpm = store.get_channel("RPM");
  EXPECT_EQ(rpm.min, 0);
  EXPECT_EQ(rpm.max, 100);
  EXPECT_EQ(rpm.units, "rpm");
  EXPECT_EQ(rpm.sample_rate, 50);
  EXPECT_EQ(rpm.precision, 1);
  EXPECT_THROW(
      {
        try {
          store.get_channel("RP");
        } catch (const DatastoreException& e) {
          EXPECT_STREQ(e.what(), "Unknown channel: RP");
          throw;
        }
      },
      DatastoreException);
  EXPECT_TRUE(store.channel_exists("rpm"));
  EXPECT_FALSE(store.channel_exists("Rpm"));
}

TEST_F(DataStoreTest, ReopeningClosesTheOldConnectionAndRebuildsTheChannelList) {
  store.init_session("a", metas({{{"nm", "Speed"}, {"max", 300}}}));
  store.open_db(path());
  EXPECT_TRUE(store.is_open());
  EXPECT_TRUE(store.channel_exists("Speed"));
  EXPECT_EQ(store.get_sessions().size(), 1u);
  store.close();
  EXPECT_FALSE(store.is_open());
  EXPECT_TRUE(store.channel_exists("Speed")) << "the list stays readable while closed";
}

TEST_F(DataStoreTest, SessionsAreListedNewestFirstEditedAndDeletedWithAllTheirRows) {
  const auto first = lap_session("first", {{0.0, 0.0, 0.0, 10.0}, {1.0, 0.0, 0.0, 20.0}});
  const auto second = store.create_session("second", "notes");
  store.insert_video_data(first, {{0, {"a.mp4", 1.5}}});
  SampleAggregates agg;
  agg.update("Speed", 10.0);
  store.add_lap_aggregates(first, 0.0, agg);
  store.commit();

  const std::size_t first_laps = store.get_laps(first).size();
  auto sessions = store.get_sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].session_id, second);
  EXPECT_EQ(sessions[0].notes, "notes");
  Session edited = *store.get_session_by_id(first);
  const double recorded = edited.date;
  edited.name = "renamed";
  edited.notes = "edited";
  store.update_session(edited);
  sessions = store.get_sessions();
  EXPECT_EQ(sessions[1].session_id, first) << "an edited session keeps its place";
  EXPECT_EQ(sessions[1].name, "renamed");
  EXPECT_EQ(sessions[1].notes, "edited");
  EXPECT_EQ(sessions[1].date, recorded) << "and the date it was recorded";
  EXPECT_EQ(sessions[1].lap_count, static_cast<std::int64_t>(first_laps));
  EXPECT_FALSE(store.get_session_by_id(999).has_value());
  EXPECT_EQ(store._get_session_record_count(first), 2);

  store.delete_session(first);
  for (const char* table : {"session", "sample", "channel", "lap", "lap_aggregate", "video_data", "datapoint"}) {
    EXPECT_EQ(count(table, first), 0) << table;
  }
  EXPECT_FALSE(store.channel_exists("Speed")) << "a channel no session has is no longer listed";
  EXPECT_EQ(store.get_sessions().size(), 1u);
  const auto third = store.create_session("third");
  EXPECT_GT(third, first) << "ids are never reused";
}

// A deleted session's columns go when no other session names them and no stored row holds a value in
// them (the data bus's derived channels are stored without channel rows); a store that earlier versions
// left without room for a recording gives its unused columns back when it opens.
TEST_F(DataStoreTest, ColumnsNoSessionUsesGoAndTheOthersStayWithTheirValues) {
  const auto gone = store.init_session("gone", metas({{{"nm", "Speed"}}, {{"nm", "BestLap"}}, {{"nm", "GoneOnly"}}}));
  store.insert_sample_nocommit(values({{"Speed", 5}, {"BestLap", 0.5}, {"GoneOnly", 1}}), gone);
  const auto kept = store.init_session("kept", metas({{{"nm", "Speed"}}}));
  store.insert_sample_nocommit(values({{"Speed", 10}, {"BestLap", 1.5}}), kept);
  store.commit();

  store.delete_session(gone);
  EXPECT_FALSE(columns().count("GoneOnly"));
  EXPECT_TRUE(columns().count("BestLap")) << "it holds a value of the kept session";
  auto cols = store.query({kept}, {"Speed", "BestLap"}).fetch_columns();
  EXPECT_EQ(cols.at("Speed"), (std::vector<DataValue>{10.0}));
  EXPECT_EQ(cols.at("BestLap"), (std::vector<DataValue>{1.5}));
  // The name comes back as a column with the next session that brings it.
  const auto again = store.init_session("again", metas({{{"nm", "GoneOnly"}}}));
  store.insert_sample_nocommit(values({{"GoneOnly", 2}}), again);
  store.commit();
  EXPECT_EQ(store.query({again}, {"GoneOnly"}).fetch_columns().at("GoneOnly"), (std::vector<DataValue>{2.0}));

  // Columns an earlier version kept after their sessions were deleted, up to SQLite's limit: the table
  // made again with them at once (one by one, each column parses the schema again).
  store.close();
  {
    const std::set<std::string> present = columns();
    auto db = SqliteDb::open(path());
    std::string names = "id";
    std::string definitions = "id INTEGER PRIMARY KEY";
    for (const std::string& c : present) {
      if (c == "id") continue;
      names += ", \"" + c + "\"";
      definitions += ", \"" + c + "\" REAL";
    }
    for (auto i = present.size(); i < static_cast<std::size_t>(db->column_limit()); ++i) {
      definitions += ", \"Left" + std::to_string(i) + "\" REAL";
    }
    db->exec("BEGIN; CREATE TABLE wide (" + definitions + "); INSERT INTO wide (" + names + ") SELECT " + names +
             " FROM datapoint; DROP TABLE datapoint; ALTER TABLE wide RENAME TO datapoint; COMMIT");
  }
  store.open_db(path());
  EXPECT_EQ(columns().size(), 13u) << "the keys, the required columns, Speed, BestLap and GoneOnly";
  EXPECT_EQ(store.query({kept}, {"BestLap"}).fetch_columns().at("BestLap"), (std::vector<DataValue>{1.5}));
  std::vector<Json> wide;
  for (int i = 0; i < 38; ++i) wide.push_back({{"nm", "New" + std::to_string(i)}});
  EXPECT_NO_THROW(store.init_session("recorded", metas(wide)));
}

TEST_F(DataStoreTest, InsertingRepeatsNothingAndLeavesAbsentChannelsEmpty) {
  const auto id = store.init_session("s", metas({{{"nm", "Speed"}}, {{"nm", "RPM"}}}));
  store.insert_sample_nocommit(values({{"Speed", 10}, {"RPM", 4000}}), id);
  store.insert_sample_nocommit(values({{"RPM", 4100}}), id);
  store.commit();
  auto cols = store.query({id}, {"Speed", "RPM"}).fetch_columns();
  EXPECT_EQ(cols.at("Speed"), (std::vector<DataValue>{10.0, std::nullopt}));
  EXPECT_EQ(cols.at("RPM"), (std::vector<DataValue>{4000.0, 4100.0}));
  EXPECT_EQ(cols.at("session_id"), (std::vector<DataValue>{double(id), double(id)}));

  // A channel without a column is refused by the database, and the batch is rolled back.
  store.insert_sample_nocommit(values({{"Speed", 11}}), id);
  EXPECT_THROW(store.insert_sample_nocommit(values({{"NoColumn", 1}}), id), SqliteError);
  EXPECT_EQ(store._get_session_record_count(id), 2);
}

TEST_F(DataStoreTest, QueriesStayInsideTheirSessionsWhateverTheFilter) {
  const auto a = lap_session("a", {{0.0, 0.0, 0.0, 10.0}, {1.0, 0.0, 0.0, 11.0}, {2.0, 1.0, 1.1, 12.0}});
  const auto b = lap_session("b", {{0.0, 0.0, 0.0, 20.0}, {1.0, 0.0, 0.0, 21.0}});
  const auto c = lap_session("c", {{1.0, 0.0, 0.0, 30.0}});

  DataSet lap1 = store.query({a, b}, {"Speed"}, Filter().eq("CurrentLap", 1));
  EXPECT_EQ(lap1.channels(), (std::vector<std::string>{"session_id", "Speed"}));
  EXPECT_EQ(lap1.fetch_records(),
            (std::vector<std::vector<DataValue>>{{double(a), 11.0}, {double(b), 21.0}}));

  // An OR inside the filter never reaches session c.
  auto either = store.query({a}, {"Speed"}, Filter().eq("CurrentLap", 0).or_().eq("CurrentLap", 1)).fetch_columns();
  EXPECT_EQ(either.at("Speed"), (std::vector<DataValue>{10.0, 11.0}));
  (void)c;

  Filter grouped;
  grouped.gteq("Speed", 11).and_().group(Filter().eq("CurrentLap", 1).or_().eq("CurrentLap", 2));
  EXPECT_EQ(grouped.params(), (std::vector<double>{11, 1, 2}));
  EXPECT_EQ(store.query({a}, {"Speed"}, grouped).fetch_columns().at("Speed"), (std::vector<DataValue>{11.0, 12.0}));

  EXPECT_THROW(store.query({}, {"Speed"}), DatastoreException);
  // A misspelt channel is an error, never a column of text.
  EXPECT_THROW(store.query({a}, {"Sped"}).fetch_records(), SqliteError);
  EXPECT_EQ(store.query({a}, {"*"}).channels().size(), 1 + store.channel_list().size());
}

TEST_F(DataStoreTest, ChannelMinimumSkipsZerosAndCarriesTheExtraChannelsOfItsRow) {
  const auto id = lap_session("s", {{1.0, 0.0, 0.0, 10.0}, {2.0, 1.0, 1.25, 20.0}, {3.0, 2.0, 1.2, 30.0},
                                    {4.0, 3.0, 1.3, 40.0}});
  EXPECT_EQ(store.get_channel_min("LapTime", std::nullopt, {id}, {"LapCount"}), (std::vector<DataValue>{1.2, 2.0}));
  EXPECT_EQ(store.get_channel_min("Speed", std::vector<double>{2, 4}, {id}), (std::vector<DataValue>{20.0}));
  EXPECT_EQ(store.get_channel_min("Speed", std::vector<double>{9}, {id}), (std::vector<DataValue>{std::nullopt}));
  EXPECT_THROW(store.get_channel_min("Nope", std::nullopt, {id}), InvalidChannelException);
}

TEST_F(DataStoreTest, TheLapCacheFollowsTheLapChannels) {
  struct Case {
    const char* what;
    std::vector<std::array<std::optional<double>, 4>> rows;
    std::vector<Lap> laps;
    bool has_laps;
  };
  const std::vector<Case> cases = {
      {"no lap data", {{std::nullopt, std::nullopt, std::nullopt, 1.0}, {std::nullopt, std::nullopt, std::nullopt, 2.0}},
       {{1, 0, std::nullopt}}, false},
      {"three finished laps",
       {{0.0, 0.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}, {2.0, 1.0, 1.5, 1.0}, {3.0, 2.0, 1.25, 1.0}, {4.0, 3.0, 1.75, 1.0}},
       {{0, 0, 0.0}, {1, 0, 1.5}, {2, 0, 1.25}, {3, 0, 1.75}, {4, 0, std::nullopt}}, true},
      {"last group on CurrentLap 0", {{0.0, 0.0, 0.0, 1.0}}, {{0, 0, std::nullopt}}, false},
      {"a repeated group adds no lap", {{0.0, 0.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}, {1.0, 5.0, 0.0, 1.0}},
       {{0, 0, 0.0}, {1, 0, std::nullopt}}, true},
      // Recorded mid-lap: the first group carries the time of lap 2, driven before the recording began; the lap
      // it holds began before its first sample (partial).
      {"a session that starts mid-lap lists only the lap it holds",
       {{3.0, 2.0, 0.9523, 1.0}, {3.0, 2.0, 0.9523, 2.0}}, {{3, 0, std::nullopt, true}}, false},
      {"started mid-lap, then a finished lap",
       {{3.0, 2.0, 0.9523, 1.0}, {4.0, 3.0, 0.95, 2.0}, {4.0, 3.0, 0.95, 3.0}}, {{3, 0, 0.95, true}, {4, 0, std::nullopt}},
       true},
      {"a lap number no whole number holds names no lap",
       {{0.0, 0.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}, {1e300, 1.0, 1.5, 1.0}},
       {{0, 0, 0.0}, {1, 0, std::nullopt}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto id = lap_session(c.what, c.rows);
    std::vector<Lap> expected = c.laps;
    for (auto& l : expected) l.session_id = id;
    std::vector<Lap> got;
    for (const auto& [n, lap] : store.update_laps(id)) got.push_back(lap);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(store.session_has_laps(id), c.has_laps);
  }
}

// A lap's time and its samples are the same whatever rates the lap channels are logged at: the lap begins
// at the first row that shows its crossing (here ElapsedTime and, at 10 Hz, LapTime), and its time is the
// LapTime that crossing brings, however late CurrentLap and LapCount (or LapTime) follow. A log whose lap
// channels run at the setup preset's rates (CurrentLap and LapCount at 1 Hz) used to give each lap the next
// lap's time and the previous lap the first second of it.
TEST_F(DataStoreTest, LapsAndTheirSamplesDoNotDependOnTheLapChannelsRates) {
  const test::LapDrive drive;
  struct Result {
    std::vector<Lap> laps;
    std::vector<std::vector<DataValue>> intervals;  // per lap, its samples' Interval
  };
  std::optional<Result> reference;
  for (const test::LapChannelRatesCase& c : test::LAP_CHANNEL_RATES_CASES) {
    SCOPED_TRACE(c.what);
    const std::string file = tmp.path().toStdString() + "/drive.log";
    std::ofstream(file) << drive.log_text(c.rates);
    const auto id = store.import_datalog(file, c.what);
    Result got;
    for (auto [n, lap] : store.get_laps(id)) {
      got.intervals.push_back(store.query_lap(id, double(n), {"Interval"}).fetch_columns().at("Interval"));
      lap.session_id = 0;
      if (lap.lap_time) lap.lap_time = std::round(*lap.lap_time * 60 * 100) / 100;  // seconds, to the logger's 0.01
      got.laps.push_back(lap);
    }
    // Laps 3 (recorded from 11 s into it), 4 and 5 with the times the logger took, and 6 in progress.
    EXPECT_EQ(got.laps, (std::vector<Lap>{{3, 0, 57.14, true}, {4, 0, 56.78}, {5, 0, 56.39}, {6, 0, std::nullopt}}));
    ASSERT_EQ(got.intervals.size(), 4u);
    // Lap 4's line is crossed 46.14 s into the drive; the first 10 Hz sample after it begins the lap.
    ASSERT_FALSE(got.intervals[1].empty());
    EXPECT_EQ(got.intervals[1].front(), 47200.0);
    EXPECT_EQ(got.intervals[0].back(), 47180.0);
    if (!reference) {
      reference = got;
    } else {
      EXPECT_EQ(got.intervals, reference->intervals);
    }
    // The lap recalculation's rebuild of the cache gives the same laps.
    std::vector<Lap> rebuilt;
    for (auto [n, lap] : store.update_laps(id)) {
      lap.session_id = 0;
      if (lap.lap_time) lap.lap_time = std::round(*lap.lap_time * 60 * 100) / 100;
      rebuilt.push_back(lap);
    }
    EXPECT_EQ(rebuilt, got.laps);
  }
}

TEST_F(DataStoreTest, GetLapsRebuildsAnEmptyCacheAndTheOpenBuildsMissingOnes) {
  const auto id = lap_session("s", {{0.0, 0.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}, {2.0, 1.0, 1.5, 1.0}});
  EXPECT_EQ(store.get_laps(id).size(), 3u);
  {
    auto db = SqliteDb::open(path());
    db->exec("DELETE FROM lap");
  }
  EXPECT_EQ(store.get_laps(id).size(), 3u);
  {
    auto db = SqliteDb::open(path());
    db->exec("DELETE FROM lap");
  }
  test::LogCapture log;
  store.open_db(path());
  EXPECT_EQ(count("lap", id), 3);
  EXPECT_TRUE(log.contains_text("Datastore: update_laps_all_sessions function took "));

  // A recording cut short (the program killed) has stored the laps that had passed, not the last ones,
  // though their samples are stored: the open builds them too.
  {
    auto db = SqliteDb::open(path());
    db->exec("DELETE FROM lap WHERE current_lap >= 1");
  }
  store.open_db(path());
  EXPECT_EQ(count("lap", id), 3);
}

// A store the previous version wrote (the base schema, its lap cache built by the old rule, which at the
// setup preset's rates gave each lap the next lap's time) is migrated at its first open: every session's laps
// are built again, each sample keeps its lap, and a lap is read back through the lap index. The second open
// builds nothing again.
TEST(DataStoreOpenTest, AStoreOfThePreviousVersionIsMigratedAndItsLapsBuiltOnce) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/datastore.sq3";
  const test::LapDrive drive;
  const std::vector<std::string> names{"Interval", "CurrentLap", "LapCount", "LapTime", "ElapsedTime", "Speed"};
  struct Case {
    const char* name;
    test::LapDriveRates rates;
  };
  const Case cases[] = {{"preset rates", {1, 1, 10, 10}}, {"equal rates", {10, 10, 10, 10}}};
  std::vector<std::int64_t> ids;
  {
    test::PreviousStore previous(path, VELQUIST_SOURCE_DIR, dir.path().toStdString());
    for (const Case& c : cases) {
      const int rates[] = {50, c.rates.current_lap, c.rates.lap_count, c.rates.lap_time, c.rates.elapsed_time, 50};
      std::vector<std::pair<std::string, int>> channels;
      for (std::size_t i = 0; i < names.size(); ++i) channels.emplace_back(names[i], rates[i]);
      const std::int64_t id = previous.session(c.name, channels);
      // Each row every channel's last value.
      std::vector<std::optional<double>> row(names.size());
      for (const auto& tick : drive.ticks(c.rates)) {
        for (const auto& [name, value] : tick.values) {
          row[std::find(names.begin(), names.end(), name) - names.begin()] = value;
        }
        previous.row(id, row);
      }
      previous.lap(id, 3, 56.78 / 60);
      previous.lap(id, 4, 56.39 / 60);
      previous.lap(id, 5, std::nullopt);
      ids.push_back(id);
    }
    previous.close();
  }

  DataStore store(VELQUIST_SOURCE_DIR);
  store.open_db(path);
  for (std::int64_t id : ids) {
    SCOPED_TRACE(id);
    std::vector<Lap> laps;
    for (auto [n, lap] : store.get_laps(id)) {
      lap.session_id = 0;
      if (lap.lap_time) lap.lap_time = std::round(*lap.lap_time * 60 * 100) / 100;
      laps.push_back(lap);
    }
    EXPECT_EQ(laps, (std::vector<Lap>{{3, 0, 57.14, true}, {4, 0, 56.78}, {5, 0, 56.39}, {6, 0, std::nullopt}}));
    const auto intervals = store.query_lap(id, 4, {"Interval"}).fetch_columns().at("Interval");
    ASSERT_FALSE(intervals.empty());
    EXPECT_EQ(intervals.front(), 47200.0) << "the first sample after lap 4's line";
    EXPECT_EQ(intervals.back(), 103980.0) << "the last sample before lap 5's (its line at 103920 ms)";
  }
  {
    auto db = SqliteDb::open(path);
    Statement unlapped = db->prepare("SELECT count(*) FROM sample WHERE lap IS NULL");
    ASSERT_TRUE(unlapped.step());
    EXPECT_EQ(unlapped.column_int(0), 0);
    Statement applied = db->prepare("SELECT migration FROM sql_migration ORDER BY migration");
    std::vector<std::string> migrations;
    while (applied.step()) migrations.push_back(applied.column_text(0));
    EXPECT_EQ(migrations, (std::vector<std::string>{"1-base", "2-sample-lap"}));
    // A mark the second open would overwrite, were it to build the laps again.
    db->exec("UPDATE lap SET lap_time = 1 WHERE current_lap = 4");
  }
  store.open_db(path);
  for (std::int64_t id : ids) EXPECT_EQ(store.get_laps(id).at(4).lap_time, 1.0);
}

// A store an earlier version wrote with channel names as the logger sent them, not UTF-8: two Latin-1 names of
// one session that read alike once repaired ("\xD6l" and "\xDCl"), alone or beside the repaired name this
// version stored for another session. The open gives each a name of its own, the repaired one when it is free
// and else "<name> 2", ...; every value and lap statistic stays with its channel, every reader of the file
// decodes its names, and a second open changes nothing.
TEST(DataStoreOpenTest, NamesAnEarlierVersionStoredNotAsUtf8AreRepairedApartAndKeepTheirValues) {
  const std::string repaired = "\xEF\xBF\xBDl";
  struct Case {
    const char* what;
    bool repaired_name_stored;
    std::vector<std::string> old_names;  // what the Latin-1 names become
  };
  const Case cases[] = {
      {"two Latin-1 names of one session", false, {repaired, repaired + " 2"}},
      {"beside the repaired name stored", true, {repaired + " 2", repaired + " 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/datastore.sq3";
    std::int64_t old_id = 0;
    std::int64_t new_id = 0;
    {
      test::PreviousStore previous(path, VELQUIST_SOURCE_DIR, dir.path().toStdString());
      old_id = previous.session("old", {{"Interval", 50}, {"\xD6l", 10}, {"Speed", 10}, {"\xDCl", 25}});
      previous.row(old_id, {0, 1.5, 88, 2.5});
      previous.row(old_id, {20, 1.6, 89, 2.6});
      if (c.repaired_name_stored) {
        new_id = previous.session("new", {{"Interval", 50}, {repaired, 10}});
        previous.row(new_id, {0, 7});
      }
      previous.close();
      test::store_lap_statistics(path, old_id, {{"\xD6l", 1.5}, {"\xDCl", 2.5}});
    }
    for (int open = 1; open <= 2; ++open) {
      SCOPED_TRACE(open == 1 ? "first open" : "second open");
      test::LogCapture log;
      DataStore store(VELQUIST_SOURCE_DIR);
      store.open_db(path);
      std::vector<std::string> names;
      for (const auto& channel : store.get_channel_list(old_id)) names.push_back(channel.name);
      EXPECT_EQ(names, (std::vector<std::string>{"Interval", "Speed", c.old_names[0], c.old_names[1]}));
      const auto columns = store.query({old_id}, {c.old_names[0], c.old_names[1], "Speed"}).fetch_columns();
      EXPECT_EQ(columns.at(c.old_names[0]), (std::vector<DataValue>{1.5, 1.6}));
      EXPECT_EQ(columns.at(c.old_names[1]), (std::vector<DataValue>{2.5, 2.6}));
      EXPECT_EQ(columns.at("Speed"), (std::vector<DataValue>{88.0, 89.0}));
      for (std::size_t i = 0; i < 2; ++i) {
        const auto lap = store.get_lap_aggregates(old_id, c.old_names[i]);
        ASSERT_EQ(lap.size(), 1u) << c.old_names[i];
        EXPECT_EQ(lap[0].min_value, i == 0 ? 1.5 : 2.5);
      }
      if (c.repaired_name_stored) {
        EXPECT_EQ(store.query({new_id}, {repaired}).fetch_columns().at(repaired), (std::vector<DataValue>{7.0}));
      }
      EXPECT_EQ(log.count_containing("stored by an earlier version in a form other than UTF-8"), open == 1 ? 2u : 0u);
      store.fold_log();
      EXPECT_EQ(test::StoreFileCopy(path).undecodable_texts(), std::vector<std::string>{});
    }
  }
}

// Names and units that are not UTF-8 are read by the link's rule (to_valid_utf8): a byte that starts no
// character costs itself, and so does a whole encoded surrogate (one U+FFFD, as the link gives the live
// channel list's name), so a log of the logger imported and the same logger recorded live name a channel alike.
TEST(DataStoreNamesTest, TextThatIsNotUtf8IsReadByTheLinksRule) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"\xED\xA0\x80l Press", fffd + "l Press"},  // an encoded surrogate
      {"\xD6l Press", fffd + "l Press"},            // a byte of Latin-1
      {" Oil\xE2\x82 ", "Oil" + fffd + fffd},      // a character cut short, and blanks around
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {"\xC3\x96l", "\xC3\x96l"},                  // UTF-8 as it is
  };
  for (const auto& [bytes, name] : cases) {
    EXPECT_EQ(DataStore::stored_name(bytes), name);
    EXPECT_EQ(DataStore::stored_name(bytes), DataStore::stored_name(to_valid_utf8(bytes)));
  }
  EXPECT_EQ(DataStore::stored_units("\xED\xA0\x80" "C"), fffd + "C");
}

TEST_F(DataStoreTest, LapAggregatesAreReadBackPerLap) {
  const auto id = store.init_session("s", metas({{{"nm", "Speed"}}}));
  SampleAggregates lap0, lap1;
  for (double v : {10.0, 20.0}) lap0.update("Speed", v);
  lap1.update("Speed", std::nullopt);
  lap1.update("Speed", 30.0);
  store.add_lap_aggregates(id, 1.0, lap1);
  store.add_lap_aggregates(id, 0.0, lap0);
  store.commit();
  const auto rows = store.get_lap_aggregates(id, "Speed");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].lap, 0);
  EXPECT_EQ(rows[0].avg_value, 15.0);
  EXPECT_EQ(rows[1].lap, 1);
  EXPECT_EQ(rows[1].min_value, 0.0) << "a missing value counts as 0";
  EXPECT_EQ(rows[1].max_value, 30.0);
  EXPECT_EQ(rows[1].avg_value, 15.0);
  EXPECT_THROW(store.get_lap_aggregates(id, "Unknown"), InvalidChannelException);
}

TEST_F(DataStoreTest, VideoLinksAreKeyedByCamera) {
  const auto a = store.create_session("a");
  store.update_video_data(a, {{0, {"front.mp4", 0}}, {1, {"rear.mp4", 2.5}}});
  EXPECT_EQ(store.get_video_data(a), (VideoLinks{{0, {"front.mp4", 0}}, {1, {"rear.mp4", 2.5}}}));

  // Only camera 1 stored: an update of both keeps both.
  const auto b = store.create_session("b");
  store.insert_video_data(b, {{1, {"rear.mp4", 1}}});
  EXPECT_EQ(store.get_video_data(b), (VideoLinks{{1, {"rear.mp4", 1}}}));
  store.update_video_data(b, {{0, {"front.mp4", 3}}, {1, {"rear2.mp4", 4}}});
  EXPECT_EQ(store.get_video_data(b), (VideoLinks{{0, {"front.mp4", 3}}, {1, {"rear2.mp4", 4}}}));
  EXPECT_TRUE(store.get_video_data(store.create_session("c")).empty());
}

TEST_F(DataStoreTest, UpdateDatapointRewritesColumnsByRowId) {
  const auto id = lap_session("s", {{0.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 2.0}});
  std::vector<double> ids;
  {
    auto db = SqliteDb::open(path());
    Statement st = db->prepare("SELECT id FROM datapoint ORDER BY id");
    while (st.step()) ids.push_back(st.column_double(0));
  }
  store.update_datapoint({"CurrentLap", "LapTime"}, {{1.0, 0.5, ids[1]}});
  store.update_laps(id);
  EXPECT_EQ(store.query({id}, {"CurrentLap"}).fetch_columns().at("CurrentLap"), (std::vector<DataValue>{0.0, 1.0}));
}

TEST(DataStoreFormatTest, RealsAreWrittenInTheirShortestForm) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{100.0, "100.0"}, Case{0.0, "0.0"}, Case{-2.5, "-2.5"}, Case{0.1, "0.1"},
                        Case{1e-05, "1e-05"}, Case{0.0001, "0.0001"}, Case{1.5e-07, "1.5e-07"}, Case{1e16, "1e+16"},
                        Case{1e15, "1000000000000000.0"}, Case{123456.789, "123456.789"},
                        Case{1700000000000.0, "1700000000000.0"}, Case{-0.00012, "-0.00012"},
                        Case{1e300, "1e+300"}, Case{-1.5e-300, "-1.5e-300"}, Case{0.30000000000000004, "0.30000000000000004"}}) {
    EXPECT_EQ(DataStore::format_real(c.value), c.text);
    std::string row = "7,";
    DataStore::append_real(row, c.value);
    EXPECT_EQ(row, std::string("7,") + c.text);
  }
}

}  // namespace datastore_test
