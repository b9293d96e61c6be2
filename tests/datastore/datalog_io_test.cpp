// Log files on real database files: each fixture imported and exported gives its golden file byte for
// byte; bad headers, miscounted lines and hostile channel names; progress and cancelling.
#include "datastore/datastore.h"

#include "support/channel_meta_builder.h"
#include "support/log_capture.h"
#include "support/store_file.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace velquist;

namespace datalog_io_test {

std::string fixture(const std::string& name) { return std::string(VELQUIST_FIXTURES_DIR) + "/datalog/" + name; }

// The store with the column limit of its connection lowered on demand: the same rules run out of columns
// after a few hundred channels instead of 2000, which are slow to add one by one.
class NarrowableStore : public DataStore {
 public:
  using DataStore::DataStore;
  void limit_columns(int n) {
    auto guard = lock();
    sqlite3_limit(db().handle(), SQLITE_LIMIT_COLUMN, n);
  }
};

class DatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { store.open_db(tmp.path().toStdString() + "/datastore.sq3"); }

  std::int64_t import(const std::string& name) { return store.import_datalog(fixture(name), name); }

  std::string export_text(std::int64_t id) {
    std::ostringstream out;
    store.export_session(id, out);
    return out.str();
  }

  std::vector<DataValue> column(std::int64_t id, const std::string& channel) {
    return store.query({id}, {channel}).fetch_columns().at(channel);
  }

  std::set<std::string> columns() {
    auto db = SqliteDb::open(tmp.path().toStdString() + "/datastore.sq3");
    Statement st = db->prepare("PRAGMA table_info(datapoint)");
    std::set<std::string> out;
    while (st.step()) out.insert(st.column_text(1));
    return out;
  }

  // A log of Interval and n - 1 further channels named prefix1, prefix2, ..., one row of values.
  std::string wide_log(int n, const std::string& prefix = "Wide") {
    std::string header = "\"Interval\"|\"ms\"|0|0|50|0";
    std::string row = "0";
    for (int i = 1; i < n; ++i) {
      header += ",\"" + prefix + std::to_string(i) + "\"|\"u\"|0|1|50|1";
      row += ",1";
    }
    const std::string path = tmp.path().toStdString() + "/" + prefix + std::to_string(n) + ".log";
    std::ofstream(path) << header << "\n" << row << "\n";
    return path;
  }

  QTemporaryDir tmp;
  NarrowableStore store{VELQUIST_SOURCE_DIR};
};

TEST_F(DatalogTest, EachFixtureImportedAndExportedGivesItsGoldenFile) {
  for (const char* name : {"speed_hold", "rates", "speed_only", "interval_jump", "bounds", "five_fields", "backfill",
                           "miscounted", "currentlap_first", "injection", "key_columns", "quoted_names"}) {
    SCOPED_TRACE(name);
    const auto id = import(std::string(name) + ".log");
    EXPECT_EQ(export_text(id), test::read_file(fixture(std::string(name) + ".export.log")));
  }
}

TEST_F(DatalogTest, ImportFillsGapsBySampleAndHoldAndBackFill) {
  const auto held = import("speed_hold.log");
  EXPECT_EQ(column(held, "Speed"), (std::vector<DataValue>{10.5, 10.5, 11.0}));
  const auto filled = import("backfill.log");
  EXPECT_EQ(column(filled, "Temp"), (std::vector<DataValue>{5.0, 5.0, 5.0, 5.0, 5.0}));
  EXPECT_EQ(column(filled, "Empty"), std::vector<DataValue>(5, std::nullopt));

  const DatalogChannel speed = store.get_channel_list(held)[1];
  EXPECT_EQ(speed, DatalogChannel("Speed", "mph", 0, 150, 10, 1, 1));
  EXPECT_EQ(store.get_channel_list(held)[0], DatalogChannel("Interval", "ms", 0, 0, 1000, 1, 0));
}

TEST_F(DatalogTest, MissingPrecisionsDefaultToTwoAndSystemChannelsToZero) {
  const auto id = import("five_fields.log");
  std::map<std::string, int> precision;
  for (const auto& c : store.get_channel_list(id)) precision[c.name] = c.precision;
  EXPECT_EQ(precision, (std::map<std::string, int>{{"Interval", 0}, {"Utc", 0}, {"Speed", 2}, {"RPM", 2}, {"Gear", 2}}));
}

TEST_F(DatalogTest, BadHeadersAreRefusedAndLeaveNoSession) {
  for (const char* name : {"bad_four_fields.log", "bad_rate.log", "bad_min.log", "bad_empty_name.log", "bad_nan_min.log",
                           "bad_inf_max.log"}) {
    SCOPED_TRACE(name);
    test::LogCapture log;
    try {
      import(name);
      ADD_FAILURE() << "imported";
    } catch (const DatastoreException& e) {
      EXPECT_STREQ(e.what(), "Unable to import datalog, bad metadata");
    }
    EXPECT_TRUE(log.contains_text("Error parsing datalog headers: "));
  }
  EXPECT_TRUE(store.get_sessions().empty());
}

TEST_F(DatalogTest, MiscountedAndUnparsableLinesAreSkippedWithWarnings) {
  test::LogCapture log;
  const auto id = import("miscounted.log");
  EXPECT_EQ(column(id, "Speed"), (std::vector<DataValue>{10.0, 13.0, 15.0}));
  EXPECT_EQ(column(id, "Interval"), (std::vector<DataValue>{0.0, 60.0, 80.0}));
  EXPECT_EQ(log.starting_with("DataStore: Unexpected channel count"),
            (std::vector<std::string>{"DataStore: Unexpected channel count in line 1. Expected 2, got 3",
                                      "DataStore: Unexpected channel count in line 1. Expected 2, got 1"}));
  EXPECT_TRUE(log.contains("Datastore: could not parse logfile data at line 2"));
}

// A cell of nan or inf is no measurement: it holds no value, so the line stays and the channel keeps its
// last value there, as for an empty cell.
TEST_F(DatalogTest, NonFiniteCellsHoldNoValue) {
  const auto id = import("nonfinite_cells.log");
  EXPECT_EQ(column(id, "Interval"), (std::vector<DataValue>{0.0, 20.0, 40.0, 60.0}));
  EXPECT_EQ(column(id, "Speed"), (std::vector<DataValue>{10.0, 10.0, 10.0, 12.0}));
}

TEST_F(DatalogTest, LinesThatDoNotMatchTheHeaderFailBeforeAnyInsertAndLeaveNoSession) {
  try {
    import("header_count.log");
    ADD_FAILURE() << "imported";
  } catch (const DatastoreException& e) {
    EXPECT_STREQ(e.what(), "Unable to import datalog, line 0 has 2 values but the header describes 3 channels");
  }
  EXPECT_TRUE(store.get_sessions().empty());
  auto db = SqliteDb::open(tmp.path().toStdString() + "/datastore.sq3");
  for (const char* table : {"sample", "datapoint", "channel", "lap_aggregate"}) {
    Statement st = db->prepare(std::string("SELECT count(*) FROM ") + table);
    st.step();
    EXPECT_EQ(st.column_int(0), 0) << table;
  }
}

// A failed import changes nothing: a header with more channels than the store can have columns for is
// refused before anything is written, and an import that fails later takes back the columns it added.
TEST_F(DatalogTest, AFailedImportLeavesTheColumnsAsTheyWereAndLaterImportsAndRecordingsWork) {
  struct Case {
    std::string file;
    std::string error;
  };
  // The datapoint table starts with 10 columns (its id, the sample id and the eight required channels).
  const std::vector<Case> cases = {
      {wide_log(2100), "Unable to import datalog, too many channels: a session holds at most 1999, this one has 2100"},
      {wide_log(1995),
       "Unable to import datalog, too many channels: the session store has room for 1734 more (256 stay free for "
       "recording the logger's channels), this one brings 1995 new ones"},
      {fixture("header_count.log"), "Unable to import datalog, line 0 has 2 values but the header describes 3 channels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::set<std::string> before = columns();
    try {
      store.import_datalog(c.file, "x");
      ADD_FAILURE() << "imported";
    } catch (const DatastoreException& e) {
      EXPECT_EQ(e.what(), c.error);
    }
    EXPECT_EQ(columns(), before);
    EXPECT_TRUE(store.get_sessions().empty());
  }
  // The store still takes new channels, from a log and from a recording.
  const auto id = import("speed_hold.log");
  EXPECT_EQ(column(id, "Speed"), (std::vector<DataValue>{10.5, 10.5, 11.0}));
  ChannelMetaMap metas;
  metas["Boost"] = test::meta({{"nm", "Boost"}, {"max", 3}});
  const auto recorded = store.init_session("recorded", metas);
  ChannelValueMap sample;
  sample["Boost"] = 1.5;
  store.insert_sample_nocommit(sample, recorded);
  store.commit();
  EXPECT_EQ(column(recorded, "Boost"), (std::vector<DataValue>{1.5}));
}

// However wide the logs, an import leaves the room a recording of the logger's channels needs, and
// deleting a session gives back the columns no other session uses.
TEST_F(DatalogTest, ImportsLeaveRoomForRecordingsAndADeletedSessionGivesItsColumnsBack) {
  // The store starts with 10 columns of 400: 134 for imports, 256 more for recordings.
  store.limit_columns(400);
  const std::string full = "Unable to import datalog, too many channels: the session store has room for ";
  const std::string reserve = " (256 stay free for recording the logger's channels), this one brings ";
  struct Case {
    std::string file;
    std::string error;  // empty: imported
  };
  const std::vector<Case> imports = {
      {wide_log(140, "A"), full + "134 more" + reserve + "140 new ones"},
      {wide_log(134, "B"), ""},
      {wide_log(2, "C"), full + "0 more" + reserve + "1 new ones"},
  };
  std::int64_t wide = 0;
  for (const Case& c : imports) {
    SCOPED_TRACE(c.file);
    const std::set<std::string> before = columns();
    try {
      wide = store.import_datalog(c.file, "wide");
      EXPECT_EQ(c.error, "") << "imported";
    } catch (const DatastoreException& e) {
      EXPECT_EQ(e.what(), c.error);
      EXPECT_EQ(columns(), before);
    }
  }
  ASSERT_EQ(store.get_sessions().size(), 1u);
  EXPECT_EQ(columns().size(), 144u);

  // A recording of 38 channels the store has not seen takes the room kept for it.
  const auto record = [&](const std::string& prefix) {
    ChannelMetaMap metas;
    ChannelValueMap sample;
    metas["CurrentLap"] = test::meta({{"nm", "CurrentLap"}});  // and with it the lap index
    sample["CurrentLap"] = 1;
    for (int i = 1; i <= 38; ++i) {
      const std::string name = prefix + std::to_string(i);
      metas[name] = test::meta({{"nm", name}});
      sample[name] = i;
    }
    const auto id = store.init_session(prefix, metas);
    store.insert_sample_nocommit(sample, id);
    store.commit();
    return id;
  };
  const auto recorded = record("Rec");
  EXPECT_EQ(column(recorded, "Rec38"), (std::vector<DataValue>{38.0}));

  // Deleting the wide session gives its columns back; the recording keeps its columns, values and
  // indexes, and the room is there for new recordings and imports.
  store.delete_session(wide);
  std::set<std::string> expected{"id",          "sample_id", "ElapsedTime", "Distance", "LapTime",
                                 "CurrentLap",  "LapCount",  "Sector",      "SectorTime", "SessionTime"};
  for (int i = 1; i <= 38; ++i) expected.insert("Rec" + std::to_string(i));
  EXPECT_EQ(columns(), expected);
  EXPECT_FALSE(store.channel_exists("B1"));
  EXPECT_EQ(column(recorded, "Rec38"), (std::vector<DataValue>{38.0}));
  {
    auto db = SqliteDb::open(tmp.path().toStdString() + "/datastore.sq3");
    Statement st = db->prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'datapoint' ORDER BY name");
    std::vector<std::string> indexes;
    while (st.step()) indexes.push_back(st.column_text(0));
    EXPECT_EQ(indexes, (std::vector<std::string>{"CurrentLap_index_id", "datapoint_sample_id_index"}));
  }
  EXPECT_EQ(column(record("Next"), "Next1"), (std::vector<DataValue>{1.0}));
  EXPECT_EQ(column(store.import_datalog(wide_log(50, "D"), "wide again"), "D49"), (std::vector<DataValue>{1.0}));
}

// Beyond its header's cells a line is only counted, and a line longer than the reader takes is skipped
// whole: neither costs memory in proportion to its length.
TEST_F(DatalogTest, HugeLinesAreSkippedWithWarningsAndTheRowsAroundThemStay) {
  const std::string path = tmp.path().toStdString() + "/huge.log";
  {
    std::ofstream out(path);
    out << "\"Interval\"|\"ms\"|0|0|50|0,\"Speed\"|\"kph\"|0|300|50|1\n0,10.0\n";
    for (int i = 0; i < 300000; ++i) out << "1,";  // 600 kB of cells
    out << "1\n20,11.0\n";
    out << std::string(3 << 20, '7') << "\n";  // 3 MiB without a comma
    out << "40,12.0\n";
  }
  test::LogCapture log;
  const auto id = store.import_datalog(path, "huge");
  EXPECT_EQ(column(id, "Speed"), (std::vector<DataValue>{10.0, 11.0, 12.0}));
  EXPECT_EQ(log.starting_with("DataStore: Unexpected channel count"),
            (std::vector<std::string>{"DataStore: Unexpected channel count in line 1. Expected 2, got 300001"}));
  EXPECT_TRUE(log.contains("Datastore: could not parse logfile data at line 2"));
}

TEST_F(DatalogTest, ImportFailuresNameTheirCause) {
  try {
    store.import_datalog(fixture("no_such_file.log"), "x");
    ADD_FAILURE();
  } catch (const DatastoreException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Unable to open file: ", 0), 0u) << e.what();
  }
  store.close();
  try {
    import("speed_hold.log");
    ADD_FAILURE();
  } catch (const DatastoreException& e) {
    EXPECT_STREQ(e.what(), "Datastore is not open");
  }
}

TEST_F(DatalogTest, HostileChannelNamesBecomeHarmlessColumnsAndEveryTableSurvives) {
  const auto id = import("injection.log");
  EXPECT_EQ(column(id, "x); DROP TABLE session; --"), (std::vector<DataValue>{1.0, 0.0}));
  EXPECT_EQ(column(id, "[Bracket]"), (std::vector<DataValue>{0.0, 1.0}));
  EXPECT_EQ(column(id, "Robert'); DROP TABLE datapoint;--"), (std::vector<DataValue>{1.0, 0.0}));
  auto db = SqliteDb::open(tmp.path().toStdString() + "/datastore.sq3");
  for (const char* table : {"session", "sample", "datapoint", "channel", "lap", "lap_aggregate", "video_data"}) {
    Statement st = db->prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, std::string_view(table));
    st.step();
    EXPECT_EQ(st.column_int(0), 1) << table;
  }
  EXPECT_EQ(store.get_sessions().size(), 1u);
}

// Header channels that would share a column (SQLite compares column names without letter case): the
// first keeps its name, each later one goes by a name of its own with its own values, one warning names
// them, and the columns after them stay aligned.
TEST_F(DatalogTest, ChannelsWhoseColumnAnEarlierOneHasAreImportedUnderNamesOfTheirOwn) {
  const std::string path = tmp.path().toStdString() + "/twice.log";
  std::ofstream(path) << R"("Interval"|"ms"|0|0|50|0,"Speed"|"kph"|0|300|50|1,"SPEED"|"mph"|0|200|50|1,)"
                      << R"("speed"|""|0|1|50|1,"RPM"|""|0|9000|50|0)" << "\n"
                      << "0,10.0,99.0,98.0,1000\n20,11.0,,97.0,2000\n";
  test::LogCapture log;
  const auto id = store.import_datalog(path, "twice");
  EXPECT_EQ(column(id, "Speed"), (std::vector<DataValue>{10.0, 11.0}));
  EXPECT_EQ(column(id, "SPEED 2"), (std::vector<DataValue>{99.0, 99.0}));
  EXPECT_EQ(column(id, "speed 3"), (std::vector<DataValue>{98.0, 97.0}));
  EXPECT_EQ(column(id, "RPM"), (std::vector<DataValue>{1000.0, 2000.0}));
  std::vector<std::string> names;
  for (const auto& c : store.get_channel_list(id)) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Interval", "RPM", "SPEED 2", "Speed", "speed 3"}));
  EXPECT_EQ(store.get_lap_aggregates(id, "Speed").at(0).max_value, 11.0);
  EXPECT_EQ(log.starting_with("DataStore: channel"),
            (std::vector<std::string>{"DataStore: channels named like an earlier one imported under names of their own: "
                                      "'SPEED' as 'SPEED 2', 'speed' as 'speed 3'"}));
}

// A channel whose name no column can hold as it is (a NUL byte) is left out with its warning; the rest of
// the log is imported, its columns aligned.
TEST_F(DatalogTest, AChannelNameTheStoreCannotHoldIsLeftOutAndTheRestImported) {
  const std::string path = tmp.path().toStdString() + "/nul.log";
  std::string header = R"("Interval"|"ms"|0|0|50|0,"Oil#Temp"|""|0|1|50|1,"Speed"|""|0|300|50|1)";
  header[header.find('#')] = '\0';
  std::ofstream(path, std::ios::binary) << header << "\n0,0.5,10.0\n20,0.5,11.0\n";
  test::LogCapture log;
  const auto id = store.import_datalog(path, "nul");
  std::vector<std::string> names;
  for (const auto& c : store.get_channel_list(id)) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Interval", "Speed"}));
  EXPECT_EQ(column(id, "Speed"), (std::vector<DataValue>{10.0, 11.0}));
  EXPECT_EQ(log.count_containing("left out: its name holds a NUL byte or a line feed"), 1u);
}

// A header name or unit that is not UTF-8 costs only its bad bytes (each becomes U+FFFD), a unit's control
// characters go: the channels stay with their values, every reader of the file decodes its names, and the
// session exports and imports again with the same names and units.
TEST_F(DatalogTest, NamesAndUnitsThatAreNotUtf8OrHoldControlCharactersCostOnlyThoseBytes) {
  // Names and units in Latin-1 ("Sp\xE9ed", "\xB0"), units with control characters and a cut sequence.
  const std::string speed = "Sp\uFFFDed";
  const std::string degree = "\uFFFD";
  const auto id = import("latin1_names.log");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Interval", "ms"}, {"CurrentLap", ""}, {speed, "km/h"}, {degree, "\uFFFD\uFFFDC"}};
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& c : store.get_channel_list(id)) listed.emplace_back(c.name, c.units);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(column(id, speed), (std::vector<DataValue>{10.0, 11.0}));
  EXPECT_EQ(store.get_lap_aggregates(id, speed).size(), 2u);
  test::StoreFileCopy copy(tmp.path().toStdString() + "/datastore.sq3");
  EXPECT_EQ(copy.undecodable_texts(), std::vector<std::string>{});

  const std::string again = tmp.path().toStdString() + "/again.log";
  std::ofstream(again, std::ios::binary) << export_text(id);
  EXPECT_EQ(store.get_channel_list(store.import_datalog(again, "again")), store.get_channel_list(id));
}

TEST_F(DatalogTest, LapStatisticsArePerLapWhereverCurrentLapStands) {
  const auto id = import("currentlap_first.log");
  const auto speed = store.get_lap_aggregates(id, "Speed");
  ASSERT_EQ(speed.size(), 3u);
  const double expected[3][4] = {{0, 50, 60, 55}, {1, 70, 80, 75}, {2, 90, 90, 90}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(speed[i].lap, expected[i][0]);
    EXPECT_EQ(speed[i].min_value, expected[i][1]);
    EXPECT_EQ(speed[i].max_value, expected[i][2]);
    EXPECT_EQ(speed[i].avg_value, expected[i][3]);
  }
  EXPECT_EQ(store.get_laps(id).size(), 3u);
  // Without CurrentLap every row is lap 0.
  const auto plain = import("speed_hold.log");
  const auto rows = store.get_lap_aggregates(plain, "Speed");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].lap, 0);
  EXPECT_EQ(rows[0].max_value, 11.0);
}

TEST_F(DatalogTest, ImportProgressRisesToAHundredAndNeverBeyond) {
  std::vector<double> seen;
  const auto id = store.import_datalog(fixture("speed_hold.log"), "m", "", {{0, {"cam.mp4", 2}}},
                                       [&](double p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<double>{100.0 / 3, 200.0 / 3, 100.0}));
  // Skipped lines: the percentage stays below a hundred and never passes it.
  seen.clear();
  store.import_datalog(fixture("miscounted.log"), "m2", "", {}, [&](double p) { seen.push_back(p); });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LE(seen.back(), 100.0);
  EXPECT_EQ(store.get_video_data(id), (VideoLinks{{0, {"cam.mp4", 2}}}));
  EXPECT_EQ(store.get_session_by_id(id)->name, "m");
}

// Interval values with a fraction (a log from elsewhere): each row is written with its whole Interval, and
// a row on which no channel is due re-syncs on it, which makes every channel due; before, the re-synced
// row still measured the fraction, was never due, and the export never ended.
TEST_F(DatalogTest, AnExportOfIntervalsWithAFractionEndsWithEveryRowWritten) {
  const std::string path = tmp.path().toStdString() + "/fraction.log";
  std::ofstream(path) << "\"Interval\"|\"ms\"|0|0|50|0,\"Temp\"|\"C\"|0|120|50|1\n"
                      << "0.6,5.5\n8,6.5\n20.25,7.5\n";
  const auto id = store.import_datalog(path, "fraction");
  EXPECT_EQ(export_text(id), "\"Interval\"|\"ms\"|0|0|50|0,\"Temp\"|\"C\"|0.0|120.0|50|1\n0,5.5\n8,6.5\n20,7.5\n");
}

TEST_F(DatalogTest, ExportRefusesSessionsItCannotWrite) {
  struct Case {
    const char* file;
    const char* error;
  };
  for (const Case& c : {Case{"system_only.log", "DataStore: Cannot export: No channels to output"},
                        Case{"rate_zero.log", "DataStore: Cannot export: channel Speed has sample rate 0"}}) {
    SCOPED_TRACE(c.file);
    const auto id = import(c.file);
    std::ostringstream out;
    try {
      store.export_session(id, out);
      ADD_FAILURE() << "exported";
    } catch (const DatastoreException& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    const std::string written = out.str();
    EXPECT_EQ(written.substr(0, 18), "\"Interval\"|\"ms\"|0|");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << "only the header";
  }
  const auto no_interval = store.create_session("none");
  std::ostringstream out;
  try {
    store.export_session(no_interval, out);
    ADD_FAILURE() << "exported";
  } catch (const DatastoreException& e) {
    EXPECT_STREQ(e.what(), "DataStore: Cannot export: Interval channel missing from data");
  }
}

TEST_F(DatalogTest, ALongSessionIsExportedInBatchesInTheSameOrderAndBytesAsItWasImported) {
  // Three batches and a part: a 50 Hz channel on every tick, a 10 Hz one on every fifth, both written the
  // way the export writes them, so the export gives back the imported lines.
  const std::size_t rows = 3 * DataStore::EXPORT_BATCH_ROWS + 123;
  std::string lines;
  for (std::size_t r = 0; r < rows; ++r) {
    lines += std::to_string(1000 + 20 * r) + "," + std::to_string(1700000000000 + 20 * r) + ",";
    lines += std::to_string(r / 2) + (r % 2 ? ".5" : ".0") + ",";
    if (r % 5 == 0) lines += std::to_string(r % 700) + ".0";
    lines += "\n";
  }
  const std::string header = R"("Interval"|"ms"|0|0|50|0,"Utc"|"ms"|0|0|50|0,"Fast"|"V"|0.0|5000.0|50|1,)"
                             R"("Slow"|"V"|0.0|700.0|10|1)";
  const std::string path = tmp.path().toStdString() + "/long.log";
  std::ofstream(path, std::ios::binary) << header << "\n" << lines;
  const auto id = store.import_datalog(path, "long");
  std::vector<int> seen;
  std::ostringstream out;
  EXPECT_EQ(store.export_session(id, out, [&](int p) {
    seen.push_back(p);
    return false;
  }), static_cast<std::int64_t>(rows));
  EXPECT_EQ(out.str(), header + "\n" + lines);
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(seen.back(), 100);
}

TEST_F(DatalogTest, ACancelledExportStopsAtThePercentageItWasCancelledAt) {
  const auto id = import("speed_only.log");  // ten rows
  std::vector<int> seen;
  std::ostringstream out;
  const auto processed = store.export_session(id, out, [&](int p) {
    seen.push_back(p);
    return p == 40;
  });
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, -1}));
  EXPECT_EQ(processed, 4);
  const std::string written = out.str();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 5);
}

}  // namespace datalog_io_test
