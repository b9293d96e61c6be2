/*
 * Loads the channel registry from its JSON file, serves it as shared snapshots and folds the
 * logger's values into it. Two locks are at work: lock_ guards one registry's snapshot pointers,
 * and instance_lock guards the process-wide pointer. Published maps are not edited; a change goes
 * into a copy that replaces the old pointer, so a reader's snapshot stays as it was.
 */
#include "channel/system_channels.h"

#include "util/log.h"
#include "util/resources.h"

#include <filesystem>
#include <stdexcept>

namespace velquist {

namespace {

// Recursive because get_instance holds it while constructing a registry, and that constructor
// locks it again on the same thread.
std::recursive_mutex& instance_lock() {
  static std::recursive_mutex m;
  return m;
}
SystemChannels* g_instance = nullptr;
// Holds only the registry get_instance builds itself; g_instance is a plain pointer that owns
// nothing. It is first reached after instance_lock, so at exit it is destroyed before the mutex
// that the registry's destructor locks.
std::unique_ptr<SystemChannels>& owned_instance() {
  static std::unique_ptr<SystemChannels> owned;
  return owned;
}

}  // namespace

SystemChannels::SystemChannels(std::string base_dir, QObject* parent)
    : QObject(parent), base_dir_(std::move(base_dir)) {
  // Loading comes first: if it throws, g_instance has not been pointed at an object that was never
  // finished.
  load();
  std::lock_guard guard(instance_lock());
  if (!g_instance) g_instance = this;
}

SystemChannels::~SystemChannels() {
  std::lock_guard guard(instance_lock());
  if (g_instance == this) g_instance = nullptr;
}

void SystemChannels::load() {
  vlog::info("SystemChannels: base dir {}", base_dir_);
  try {
    const std::filesystem::path file =
        base_dir_.empty() ? std::filesystem::path(CHANNELS_FILE) : std::filesystem::path(base_dir_) / CHANNELS_FILE;
    const Json doc = Json::parse(json::read_file(file));
    if (!doc.is_object()) throw std::runtime_error(file.string() + ": not a JSON object");
    auto it = doc.find("channels");
    if (it == doc.end()) throw std::runtime_error(file.string() + ": no \"channels\" list");
    if (!it->is_array()) throw std::runtime_error(file.string() + ": \"channels\" is not a list");

    auto channels = std::make_shared<ChannelMetaMap>();
    auto names = std::make_shared<ChannelNameList>();
    for (const auto& element : *it) {
      ChannelMeta meta;
      meta.from_json(element);
      // The name is copied into the list before the next statement moves the record into the map.
      names->push_back(meta.name);
      (*channels)[meta.name] = std::move(meta);
    }
    std::lock_guard guard(lock_);
    channels_ = std::move(channels);
    channel_names_ = std::move(names);
  } catch (const std::exception& e) {
    vlog::error("SystemChannels: Error loading system channels: {}", e.what());
    throw;
  }
}

std::shared_ptr<const ChannelMetaMap> SystemChannels::channels() const {
  std::lock_guard guard(lock_);
  return channels_;
}

std::shared_ptr<const ChannelNameList> SystemChannels::channel_names() const {
  std::lock_guard guard(lock_);
  return channel_names_;
}

ChannelMeta SystemChannels::find_channel_meta(const std::string& name, const ChannelMeta& def) const {
  {
    std::lock_guard guard(lock_);
    if (const ChannelMeta* found = channels_->find(name)) return *found;
  }
  ChannelMeta meta = def;
  meta.name = name;
  return meta;
}

// Copies on write: the map is duplicated at the first record that differs, and later records are
// compared with and written to that copy. If a registered max of 100 meets a logger max of 150,
// one new map is published and one signal sent; the same message again changes nothing and sends
// none.
void SystemChannels::apply_logger_records(const ChannelMetaMap& logger_metas) {
  bool changed = false;
  {
    std::lock_guard guard(lock_);
    std::shared_ptr<ChannelMetaMap> updated;
    for (const auto& [name, logger] : logger_metas) {
      const ChannelMeta* current = (updated ? updated->find(name) : channels_->find(name));
      if (!current) continue;
      // Sample rate and type are left out, as they are not merged, so a difference in them alone
      // counts as no change.
      if (current->name == logger.name && current->units == logger.units && current->min == logger.min &&
          current->max == logger.max && current->precision == logger.precision) {
        continue;
      }
      if (!updated) updated = std::make_shared<ChannelMetaMap>(*channels_);
      ChannelMeta& record = updated->at(name);
      record.name = logger.name;
      record.units = logger.units;
      record.min = logger.min;
      record.max = logger.max;
      record.precision = logger.precision;
    }
    if (updated) {
      channels_ = std::move(updated);
      changed = true;
    }
  }
  // Emitted outside the lock's block, because a directly connected slot reading channels() would
  // need lock_ itself.
  if (changed) emit channelsChanged();
}

QStringList SystemChannels::qml_channel_names() const {
  auto names = channel_names();
  QStringList out;
  out.reserve(static_cast<qsizetype>(names->size()));
  for (const auto& n : *names) out.push_back(QString::fromStdString(n));
  return out;
}

SystemChannels& SystemChannels::get_instance() {
  std::lock_guard guard(instance_lock());
  if (!g_instance) {
    // Nobody built the registry yet: load the application's and keep it for the life of the process.
    if (!owned_instance()) owned_instance() = std::make_unique<SystemChannels>(resource_base());
    // Needed when the owned registry already exists but g_instance was cleared, for example by
    // set_instance(nullptr): it is then reused without reading the file again.
    g_instance = owned_instance().get();
  }
  return *g_instance;
}

// Takes no ownership: the caller keeps the registry alive, and its destructor clears the pointer
// if it is still the current one.
void SystemChannels::set_instance(SystemChannels* instance) {
  std::lock_guard guard(instance_lock());
  g_instance = instance;
}

}  // namespace velquist
