#include "views/app/unsaved_writes.h"

#include "config/config_source.h"
#include "util/json.h"
#include "util/log.h"

#include <algorithm>
#include <system_error>

namespace velquist {

namespace fs = std::filesystem;

namespace {

// The entry's logger as the user sees a logger's identity: its name and serial number as the logger sent them,
// shortened and without control or direction characters.
VersionConfig unsaved_logger(const UnsavedWrites::Entry& entry) {
  VersionConfig logger;
  logger.name = entry.model;
  logger.friendlyName = entry.name;
  logger.serial = entry.serial;
  return logger;
}

bool unsaved_stands_for(const UnsavedWrites::Entry& entry, const VersionConfig& logger) {
  return UnsavedWrites::stands_for(unsaved_logger(entry), logger);
}

}  // namespace

bool UnsavedWrites::stands_for(const VersionConfig& written, const VersionConfig& logger) {
  if (written.name != logger.name) return false;
  const bool known = serial_known(written.serial);
  return known == serial_known(logger.serial) && (!known || written.serial == logger.serial);
}

UnsavedWrites::UnsavedWrites(fs::path folder) : path_(std::move(folder) / FILE_NAME) { load(); }

void UnsavedWrites::load() {
  std::error_code ec;
  if (!fs::exists(path_, ec)) return;
  try {
    const Json doc = json::parse_lenient(json::read_file(path_));
    std::vector<Entry> read;
    for (const Json& item : doc.at("loggers")) {
      Entry e;
      e.model = item.at("model").get<std::string>();
      e.serial = item.at("serial").get<std::string>();
      json::read_field(item, "name", e.name);
      for (const Json& key : item.value("sections", Json::array())) e.sections.push_back(key.get<std::string>());
      read.push_back(std::move(e));
    }
    entries_ = std::move(read);
  } catch (const std::exception& e) {
    // Kept for whoever looks into it; the next entry made writes a new file. The reason tells the fault and
    // where it stands, never the text read there (parse_lenient).
    fs::path aside = path_;
    aside += ".bad";
    fs::rename(path_, aside, ec);
    vlog::warning("VelquistApp: {} does not read ({}); kept as {}", path_.string(), e.what(), aside.string());
  }
}

void UnsavedWrites::save() const {
  Json loggers = Json::array();
  for (const Entry& e : entries_) {
    loggers.push_back(Json{{"model", e.model}, {"serial", e.serial}, {"name", e.name}, {"sections", e.sections}});
  }
  try {
    json::write_file_atomic(path_, json::to_file(Json{{"loggers", loggers}}));
  } catch (const std::exception& e) {
    // A data folder this user may only read: remembered for this run only.
    vlog::warning("VelquistApp: what the logger has not saved cannot be noted in {}: {}", path_.string(), e.what());
  }
}

void UnsavedWrites::remember(const VersionConfig& logger, const std::vector<std::string>& sections) {
  if (sections.empty()) return;
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return unsaved_stands_for(e, logger); });
  if (it == entries_.end()) {
    entries_.push_back(Entry{logger.name, logger.serial, logger.friendlyName, {}});
    it = entries_.end() - 1;
  }
  it->name = logger.friendlyName;
  for (const std::string& key : sections) {
    if (std::find(it->sections.begin(), it->sections.end(), key) == it->sections.end()) it->sections.push_back(key);
  }
  save();
}

void UnsavedWrites::forget(const VersionConfig& logger) {
  const auto before = entries_.size();
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return unsaved_stands_for(e, logger); }),
                 entries_.end());
  if (entries_.size() != before) save();
}

std::optional<UnsavedWrites::Entry> UnsavedWrites::find(const VersionConfig& logger) const {
  for (const Entry& e : entries_) {
    if (unsaved_stands_for(e, logger)) return e;
  }
  return std::nullopt;
}

std::optional<std::string> UnsavedWrites::notice(const VersionConfig& logger) const {
  const std::optional<Entry> entry = find(logger);
  if (!entry) return std::nullopt;
  const std::string what_to_do = "WRITE again to keep those settings, or READ to see what it holds now.";
  const std::string shown = logger_display_name(unsaved_logger(*entry));
  if (!serial_known(entry->serial)) {
    // Any logger of the model without a serial number matches: it may not be the one written to.
    return "A configuration write to " + (shown == "a logger" ? shown : "a " + shown) +
           " without a serial number stopped before the logger saved it. This logger has no serial number either, "
           "so whether it is that one cannot be told. If it is, it may run with settings it loses when it restarts: " +
           what_to_do;
  }
  return "The last configuration write to " + shown +
         " stopped before the logger saved it: it may run with settings it loses when it restarts. " + what_to_do;
}

}  // namespace velquist
