#include "views/app/unsaved_writes.h"

#include "config/config_source.h"
#include "util/json.h"
#include "util/log.h"
#include "util/shown_text.h"
#include "util/system_text.h"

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
  // A link that leads nowhere is set aside too.
  if (!fs::exists(fs::symlink_status(path_, ec))) return;
  Json doc;
  try {
    // Never more than a small regular file: a link to a device or a FIFO in its place would hold up the start.
    doc = json::parse_lenient(json::read_small_file(path_, FILE_LIMIT));
    if (!doc.is_object() || !doc.contains("loggers") || !doc["loggers"].is_array()) {
      throw std::runtime_error("it holds no list of loggers");
    }
  } catch (const std::exception& e) {
    // The reason tells the fault and where it stands, never the text read there (parse_lenient).
    set_aside(e.what(), false);
    return;
  }
  // One entry that does not read costs only itself.
  std::size_t unread = 0;
  std::size_t too_long = 0;
  std::size_t unread_keys = 0;
  std::vector<Entry> read;
  for (const Json& item : doc["loggers"]) {
    const auto text_of = [&](const char* key) -> const Json* {
      const auto it = item.find(key);
      return it != item.end() && it->is_string() ? &*it : nullptr;
    };
    if (!item.is_object() || !text_of("model") || !text_of("serial")) {
      ++unread;
      continue;
    }
    if (json::to_wire(item).size() > ENTRY_LIMIT) {
      ++too_long;
      continue;
    }
    Entry e;
    e.model = text_of("model")->get<std::string>();
    e.serial = text_of("serial")->get<std::string>();
    if (const Json* name = text_of("name")) e.name = name->get<std::string>();
    // A section key that is no text is no section this program writes.
    const auto sections = item.find("sections");
    if (sections != item.end() && sections->is_array()) {
      for (const Json& key : *sections) {
        if (key.is_string()) {
          e.sections.push_back(key.get<std::string>());
        } else {
          ++unread_keys;
        }
      }
    }
    read.push_back(std::move(e));
  }
  // The newest are last.
  const std::size_t past = read.size() > MAX_ENTRIES ? read.size() - MAX_ENTRIES : 0;
  read.erase(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(past));
  entries_ = std::move(read);
  if (unread + too_long + past + unread_keys == 0) return;
  set_aside(std::to_string(unread) + " entries that do not read, " + std::to_string(too_long) + " longer than " +
                std::to_string(ENTRY_LIMIT) + " bytes and " + std::to_string(past) + " past the " +
                std::to_string(MAX_ENTRIES) + " newest were skipped, and " + std::to_string(unread_keys) +
                " section names that are no text; the other " + std::to_string(entries_.size()) + " are kept",
            true);
}

void UnsavedWrites::set_aside(const std::string& why, bool copy) {
  // Kept for whoever looks into it; the next entry made writes a new file.
  fs::path aside = path_;
  aside += ".bad";
  std::error_code ec;
  if (copy) {
    fs::copy_file(path_, aside, fs::copy_options::overwrite_existing, ec);
  } else {
    fs::rename(path_, aside, ec);
  }
  const std::string kept = ec ? "could not be kept aside (" + system_error_text(ec) + ")" : "kept as " + aside.string();
  vlog::warning("VelquistApp: {} is not read whole ({}); {}. A logger it noted as running with settings it has not "
                "saved is not told of: READ shows what a logger holds, and WRITE saves it.",
                path_.string(), why, kept);
}

std::shared_future<void> UnsavedWrites::save() {
  auto done = std::make_shared<std::promise<void>>();
  std::shared_future<void> kept = done->get_future().share();
  saver_.post("note of unfinished writes", [path = path_, entries = entries_, done] {
    Json loggers = Json::array();
    for (const Entry& e : entries) {
      loggers.push_back(Json{{"model", e.model}, {"serial", e.serial}, {"name", e.name}, {"sections", e.sections}});
    }
    try {
      json::write_file_atomic(path, json::to_file(Json{{"loggers", loggers}}));
    } catch (const std::exception& e) {
      // A data folder this user may only read: remembered for this run only.
      vlog::warning("VelquistApp: what the logger has not saved cannot be noted in {}: {}", path.string(), e.what());
    }
    done->set_value();
  });
  return kept;
}

std::shared_future<void> UnsavedWrites::remember(const VersionConfig& logger, const std::vector<std::string>& sections) {
  if (sections.empty()) {
    std::promise<void> nothing;
    nothing.set_value();
    return nothing.get_future().share();
  }
  // The name is only ever shown, and shown short.
  const std::string name = shown_outside_text(logger.friendlyName, LOGGER_NAME_CHARACTERS);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return unsaved_stands_for(e, logger); });
  if (it == entries_.end()) {
    // Room is left for the section keys, of which there are a few dozen at most.
    if (json::to_wire(Json{{"model", logger.name}, {"serial", logger.serial}, {"name", name}}).size() > ENTRY_LIMIT - 512) {
      vlog::warning("VelquistApp: a write to a logger whose model and serial number take {} bytes is not noted",
                    logger.name.size() + logger.serial.size());
      return remember(logger, {});
    }
    if (entries_.size() >= MAX_ENTRIES) {
      vlog::warning("VelquistApp: {} loggers are noted as running with settings they have not saved; the oldest "
                    "note goes",
                    entries_.size());
      entries_.erase(entries_.begin());
    }
    entries_.push_back(Entry{logger.name, logger.serial, name, {}});
    it = entries_.end() - 1;
  }
  it->name = name;
  for (const std::string& key : sections) {
    if (std::find(it->sections.begin(), it->sections.end(), key) == it->sections.end()) it->sections.push_back(key);
  }
  return save();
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
