// A .log file imported into a session store of its own (a copy of a freshly made store, so every input
// meets the same empty store), then what the analysis reads of the session and its export as a .log file.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "datastore/datastore.h"

#include <memory>
#include <sstream>
#include <string>

namespace velquist::fuzz {

namespace {

namespace fs = std::filesystem;

// A store made once, copied for each input.
std::unique_ptr<ScratchDir>& datalog_template_dir() {
  static std::unique_ptr<ScratchDir> dir;
  return dir;
}

fs::path datalog_template() {
  auto& dir = datalog_template_dir();
  const char* name = "template.sq3";
  if (!dir) {
    dir = std::make_unique<ScratchDir>();
    DataStore store(source_dir());
    store.open_db((dir->path() / name).string());
    store.close();
  }
  return dir->path() / name;
}

}  // namespace

int fuzz_datalog(const std::uint8_t* data, std::size_t size) {
  const fs::path store_template = datalog_template();
  ScratchDir scratch;
  const fs::path db = scratch.path() / "datastore.sq3";
  fs::copy_file(store_template, db);
  const fs::path log = scratch.write("import.log", text_of(data, size));

  DataStore store(source_dir());
  store.open_db(db.string());
  std::int64_t session = 0;
  try {
    session = store.import_datalog(log.string(), "fuzz", "", {}, [](double) {});
  } catch (const std::exception&) {
    // The import screen shows the reason; the store must still be whole (checked below).
  }
  const auto sessions = store.get_sessions();
  if (session == 0) {
    if (!sessions.empty()) invariant_broken("a failed import left a session behind");
    return 0;
  }
  const auto channels = store.get_channel_list(session);
  // Names and units enter as every reader of the file can decode them, units without control characters.
  for (const auto& c : channels) {
    if (DataStore::stored_name(c.name) != c.name) invariant_broken("a channel name is stored that is not valid UTF-8");
    if (DataStore::stored_units(c.units) != c.units) invariant_broken("units are stored that are not valid UTF-8 or hold control characters");
  }
  store.get_laps(session);
  for (const auto& c : channels) store.get_lap_aggregates(session, c.name);
  store.query({session}, {}).fetch_columns();
  std::ostringstream exported;
  try {
    store.export_session(session, exported, [](int) { return false; });
  } catch (const DatastoreException&) {
    // Refused with the reason shown (a log without an Interval channel cannot be exported).
    store.close();
    return 0;
  }
  // What the program exports, it imports again, with the same channel names and units.
  const fs::path again = scratch.write("export.log", exported.str());
  std::int64_t reimported = 0;
  try {
    reimported = store.import_datalog(again.string(), "again", "", {}, [](double) {});
  } catch (const std::exception& e) {
    invariant_broken(std::string("an export does not import again: ") + e.what());
  }
  const auto channels_again = store.get_channel_list(reimported);
  if (channels_again.size() != channels.size()) invariant_broken("an export imports with other channels");
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (channels_again[i].name != channels[i].name || channels_again[i].units != channels[i].units) {
      invariant_broken("an export imports with other channel names or units");
    }
  }
  store.close();
  return 0;
}

void release_datalog() { datalog_template_dir().reset(); }

}  // namespace velquist::fuzz
