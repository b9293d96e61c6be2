// The session store's file as the user has it: a copy of the file alone (without its write-ahead log)
// holds what was committed, at once after an import or a delete and once the store is idle for anything
// else; and a store in a folder this user may only read opens for reading or says why it cannot.
#include "datastore/datastore.h"

#include "kelvane/migration.h"
#include "support/channel_meta_builder.h"
#include "support/log_capture.h"
#include "support/port_access.h"
#include "support/previous_store.h"
#include "support/store_file.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace store_file_test {

std::string fixture(const std::string& name) { return std::string(VELQUIST_FIXTURES_DIR) + "/datalog/" + name; }

ChannelMetaMap metas(const std::vector<std::string>& names) {
  ChannelMetaMap out;
  for (const std::string& name : names) out[name] = test::meta({{"nm", name}, {"max", 300}});
  return out;
}

ChannelValueMap sample(double lap, double speed) {
  ChannelValueMap out;
  out["CurrentLap"] = lap;
  out["Speed"] = speed;
  return out;
}

long long samples_in_copy(const std::string& store_path, std::int64_t session) {
  test::StoreFileCopy copy(store_path);
  const long long n = copy.number("SELECT count(*) FROM sample WHERE session_id = " + std::to_string(session));
  EXPECT_EQ(copy.error(), "");
  return n;
}

class StoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override { store.open_db(path); }

  QTemporaryDir tmp;
  const std::string path = tmp.path().toStdString() + "/datastore.sq3";
  DataStore store{VELQUIST_SOURCE_DIR};
};

// An import and a delete each end with the file holding what they did: a copy taken the moment they
// return has the imported session with every sample, then none of it.
TEST_F(StoreFileTest, TheFileAloneHoldsAnImportAndADeleteAsSoonAsTheyReturn) {
  const std::int64_t id = store.import_datalog(fixture("rates.log"), "rates");
  const std::int64_t samples = store._get_session_record_count(id);
  ASSERT_GT(samples, 0);
  EXPECT_EQ(samples_in_copy(path, id), samples);
  EXPECT_EQ(test::StoreFileCopy(path).number("SELECT count(*) FROM channel WHERE session_id = " + std::to_string(id)), 4);

  store.delete_session(id);
  EXPECT_EQ(test::StoreFileCopy(path).number("SELECT count(*) FROM session"), 0);
  EXPECT_EQ(samples_in_copy(path, id), 0);
}

// Any other change (here a session's new name) reaches the file a few seconds after the last commit, on
// the fold's own thread: it takes no store lock, so it cannot hold up the recorder's writer, which needs
// that lock for every batch.
TEST_F(StoreFileTest, OtherChangesReachTheFileOnceTheStoreIsIdleAndTheFoldTakesNoStoreLock) {
  const std::int64_t id = store.create_session("before");
  Session edited = *store.get_session_by_id(id);
  edited.name = "after";
  const std::uint64_t folds = store.idle_folds();
  store.update_session(edited);
  const auto held = store.lock();
  const auto copied_name = [&] {
    test::StoreFileCopy copy(path);
    return copy.number("SELECT count(*) FROM session WHERE name = 'after'");
  };
  // (The fold is counted once it returned: the file may show the name a moment before.)
  EXPECT_TRUE(test::wait_until([&] { return store.idle_folds() > folds && copied_name() == 1; }, 30s,
                               "the idle fold, and the new name in the file"));
}

// A store in a folder this user may only read (a copy on a read-only medium, another user's folder):
// opened for reading when this version needs to write nothing to read it, its sessions listed and read,
// every change refused with the reason and what to do; else the open says why and what to do. The
// administrator passes every permission: the test drops that privilege for its thread.
TEST(StoreFileReadOnlyTest, AStoreThisUserMayOnlyReadOpensForReadingOrSaysWhy) {
  struct Case {
    std::string name;
    // Makes the store (or none) in the folder before the folder is made read-only.
    std::function<void(const std::string& folder, const std::string& path)> make;
    bool file_writable = false;
    std::string refusal = {};  // the start of the open's error; empty: it opens for reading
  };
  const auto recorded = [](const std::string&, const std::string& path) {
    DataStore store(VELQUIST_SOURCE_DIR);
    store.open_db(path);
    const std::int64_t id = store.init_session("Ring - 1", metas({"CurrentLap", "Speed"}));
    for (int i = 0; i < 4; ++i) store.insert_sample_nocommit(sample(i < 2 ? 1.0 : 2.0, 10.0 * i), id);
    store.commit();
    // The lap cache left empty, as a recording cut short leaves it: reading the laps must not write.
    SqliteDb::open(path)->exec("DELETE FROM lap");
  };
  const std::vector<Case> cases = {
      {"folder and file read-only", recorded},
      {"the file read-only in a folder that may be written", recorded, true},
      {"no store in the folder", [](const std::string&, const std::string&) {}, false,
       "no session store can be made in "},
      {"a store of the previous version", [](const std::string& folder, const std::string& path) {
         test::PreviousStore previous(path, VELQUIST_SOURCE_DIR, folder + "-work");
       }, false, "it must be upgraded for this version, which needs writing to it"},
      {"changes not folded into the file",
       [](const std::string& folder, const std::string& path) {
         // The file and its log as a program killed while it held them leaves them, without the shared
         // memory that only a folder that may be written can give the log.
         const std::string kept = folder + "-kept";
         fs::create_directories(kept);
         {
           DataStore store(VELQUIST_SOURCE_DIR);
           store.open_db(path);
           store.create_session("not folded");
           fs::copy_file(path, kept + "/datastore.sq3");
           fs::copy_file(path + "-wal", kept + "/datastore.sq3-wal");
         }
         fs::remove(path);
         fs::copy_file(kept + "/datastore.sq3", path);
         fs::copy_file(kept + "/datastore.sq3-wal", path + "-wal");
       },
       false, "it can be neither written nor read ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    const std::string folder = tmp.path().toStdString() + "/data";
    const std::string path = folder + "/datastore.sq3";
    fs::create_directories(folder);
    c.make(folder, path);
    for (const std::string& file : {path, path + "-wal"}) {
      if (fs::exists(file)) ::chmod(file.c_str(), 0444);
    }
    ::chmod(folder.c_str(), c.file_writable ? 0755 : 0555);
    DataStore store(VELQUIST_SOURCE_DIR);
    {
      test::WithoutFilePrivilege unprivileged;
      if (!unprivileged.cannot().empty()) GTEST_SKIP() << unprivileged.cannot();
      test::LogCapture log;
      if (!c.refusal.empty()) {
        EXPECT_THROW(store.open_db(path), DatastoreException);
        EXPECT_FALSE(store.is_open());
        EXPECT_EQ(store.open_error().rfind(c.refusal, 0), 0u) << store.open_error();
        EXPECT_NE(store.open_error().find("make " + folder + " and the files in it writable for this user"),
                  std::string::npos)
            << store.open_error();
      } else {
        ASSERT_NO_THROW(store.open_db(path)) << store.open_error();
        EXPECT_TRUE(store.is_open());
        EXPECT_TRUE(store.read_only());
        const std::string reason = "this user may only read " + (c.file_writable ? path : folder) + "; make " + folder +
                                   " and the files in it writable for this user, then start the program again";
        EXPECT_EQ(store.read_only_reason(), reason);
        const auto sessions = store.get_listed_sessions();
        ASSERT_EQ(sessions.size(), 1u);
        const std::int64_t id = sessions[0].session_id;
        EXPECT_EQ(store.query({id}, {"Speed"}).fetch_columns().at("Speed"), (std::vector<DataValue>{0.0, 10.0, 20.0, 30.0}));
        EXPECT_EQ(store.get_laps(id).size(), 2u);
        const std::string refused = "the session store is read-only: " + reason;
        const std::vector<std::pair<std::string, std::function<void()>>> changes = {
            {"record", [&] { store.init_session("new", metas({"Speed"})); }},
            {"import", [&] { store.import_datalog(fixture("rates.log"), "rates"); }},
            {"edit", [&] { store.update_session(sessions[0]); }},
            {"delete", [&] { store.delete_session(id); }},
        };
        for (const auto& [what, change] : changes) {
          try {
            change();
            ADD_FAILURE() << what << " was not refused";
          } catch (const DatastoreException& e) {
            EXPECT_EQ(e.what(), refused) << what;
          }
        }
        EXPECT_EQ(store.get_listed_sessions().size(), 1u);
      }
      store.close();
    }
    ::chmod(folder.c_str(), 0755);
  }
}

// A store an earlier version wrote with two channel names as the logger sent them, not UTF-8, that read alike
// once repaired ("\xD6l" and "\xDCl"), brought to this version's schema, and now in a folder this user may only
// read: the file keeps its names, yet the lists show each under a name of its own and each name leads to its
// own column and lap statistics.
TEST(StoreFileReadOnlyTest, NamesAnEarlierVersionStoredNotAsUtf8ShowApartAndLeadToTheirOwnColumns) {
  const std::string repaired = "\xEF\xBF\xBDl";
  QTemporaryDir tmp;
  const std::string folder = tmp.path().toStdString() + "/data";
  const std::string path = folder + "/datastore.sq3";
  fs::create_directories(folder);
  std::int64_t id = 0;
  {
    test::PreviousStore previous(path, VELQUIST_SOURCE_DIR, folder + "-work");
    id = previous.session("old", {{"Interval", 50}, {"\xD6l", 10}, {"Speed", 10}, {"\xDCl", 25}});
    previous.row(id, {0, 1.5, 88, 2.5});
    previous.row(id, {20, 1.6, 89, 2.6});
    previous.close();
    kelvane::MigrationTool tool(path, fs::path(VELQUIST_SOURCE_DIR) / "resource/datastore/migrations");
    tool.install();
    tool.run_migrations();
    tool.close();
    test::store_lap_statistics(path, id, {{"\xD6l", 1.5}, {"\xDCl", 2.5}});
  }
  // The folder writable again when the test ends however it ends, so its temporary folder can go.
  struct WritableAtEnd {
    std::string folder;
    ~WritableAtEnd() { ::chmod(folder.c_str(), 0755); }
  } writable_at_end{folder};
  ::chmod(path.c_str(), 0444);
  ::chmod(folder.c_str(), 0555);
  {
    DataStore store(VELQUIST_SOURCE_DIR);
    test::WithoutFilePrivilege unprivileged;
    if (!unprivileged.cannot().empty()) GTEST_SKIP() << unprivileged.cannot();
    ASSERT_NO_THROW(store.open_db(path)) << store.open_error();
    EXPECT_TRUE(store.read_only());
    std::vector<std::string> names;
    for (const auto& channel : store.get_channel_list(id)) names.push_back(channel.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Interval", "Speed", repaired, repaired + " 2"}));
    EXPECT_TRUE(store.channel_exists(repaired + " 2"));
    try {
      const auto columns = store.query({id}, {repaired, repaired + " 2", "Speed"}).fetch_columns();
      EXPECT_EQ(columns.at(repaired), (std::vector<DataValue>{1.5, 1.6}));
      EXPECT_EQ(columns.at(repaired + " 2"), (std::vector<DataValue>{2.5, 2.6}));
      EXPECT_EQ(columns.at("Speed"), (std::vector<DataValue>{88.0, 89.0}));
      for (const auto& [name, low] : {std::pair<std::string, double>{repaired, 1.5}, {repaired + " 2", 2.5}}) {
        const auto lap = store.get_lap_aggregates(id, name);
        ASSERT_EQ(lap.size(), 1u) << name;
        EXPECT_EQ(lap[0].min_value, low) << name;
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    store.close();
  }
}

}  // namespace store_file_test
