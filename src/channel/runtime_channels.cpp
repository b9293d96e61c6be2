/*
 * Keeps a merged view of the registry's channels and the logger's. A metadata call first updates
 * the registry, then builds a new map and name list from the registry's snapshots, swaps them in
 * under lock_ and signals. Readers take shared pointers under the same lock and work on them after
 * it is released.
 */
#include "channel/runtime_channels.h"

namespace velquist {

RuntimeChannels::RuntimeChannels(SystemChannels& system_channels, QObject* parent)
    : QObject(parent), system_channels_(system_channels) {
  reload_system_channels();
}

std::shared_ptr<const ChannelMetaMap> RuntimeChannels::channels() const {
  std::lock_guard guard(lock_);
  return channels_;
}

std::shared_ptr<const ChannelNameList> RuntimeChannels::channel_names() const {
  std::lock_guard guard(lock_);
  return channel_names_;
}

std::shared_ptr<const ChannelMetaMap> RuntimeChannels::active_runtime_channels() const {
  std::lock_guard guard(lock_);
  return active_runtime_channels_;
}

// Channels known only from the logger drop out of the merged map and list here, while
// active_runtime_channels_ stays, so get_active_channels still answers with the logger's last map.
void RuntimeChannels::reload_system_channels() {
  auto channels = system_channels_.channels();
  auto names = system_channels_.channel_names();
  {
    std::lock_guard guard(lock_);
    channels_ = std::move(channels);
    channel_names_ = std::move(names);
  }
  emit channelsChanged();
}

void RuntimeChannels::on_runtime_channel_meta(const ChannelMetaMap& metas) {
  // The bus keeps changing its map after this call returns; keep our own copy.
  auto active = std::make_shared<const ChannelMetaMap>(metas);
  // Must come before the registry snapshot is taken below, or the merge would start from the
  // values held before this message.
  system_channels_.apply_logger_records(metas);

  // Build the whole new map and list first, then swap them in, so readers never see half a merge.
  auto registry = system_channels_.channels();
  auto merged = std::make_shared<ChannelMetaMap>(*registry);
  const auto registry_names = system_channels_.channel_names();
  ChannelNameList logger_only;
  for (const auto& [name, meta] : metas) {
    if (registry->contains(name)) continue;
    logger_only.push_back(name);
    (*merged)[name] = meta;
  }
  auto names = std::make_shared<ChannelNameList>();
  names->reserve(logger_only.size() + registry_names->size());
  // Reversed to put the latest first: logger-only A, then B, ahead of registered X gives B, A, X.
  names->insert(names->end(), logger_only.rbegin(), logger_only.rend());
  names->insert(names->end(), registry_names->begin(), registry_names->end());
  {
    std::lock_guard guard(lock_);
    active_runtime_channels_ = std::move(active);
    channels_ = std::move(merged);
    channel_names_ = std::move(names);
  }
  // Sent after lock_ is released, since a directly connected slot that calls channels() would lock
  // the same non-recursive mutex again.
  emit channelsChanged();
}

ChannelMeta RuntimeChannels::findChannelMeta(const std::string& name, const ChannelMeta& def) const {
  auto found = findChannelMeta(name, std::nullopt);
  return found ? *found : def;
}

std::optional<ChannelMeta> RuntimeChannels::findChannelMeta(const std::string& name, std::nullopt_t) const {
  auto channels = this->channels();
  // The local shared pointer keeps the map alive while the record is copied out, even if a merge
  // swaps in a new one meanwhile.
  if (const ChannelMeta* found = channels->find(name)) return *found;
  return std::nullopt;
}

ChannelMetaMap RuntimeChannels::get_active_channels() const {
  std::lock_guard guard(lock_);
  return active_runtime_channels_ ? *active_runtime_channels_ : *channels_;
}

QStringList RuntimeChannels::qml_channel_names() const {
  auto names = channel_names();
  QStringList out;
  out.reserve(static_cast<qsizetype>(names->size()));
  for (const auto& n : *names) out.push_back(QString::fromStdString(n));
  return out;
}

}  // namespace velquist
