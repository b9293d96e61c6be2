#pragma once
// The known channels merged with those the connected logger reports. Registered as the data bus's
// first metadata listener, so the merge runs on the logger's receive thread while screens read on the
// GUI thread; like the registry it publishes whole immutable snapshots under a lock.
#include "channel/channel_meta.h"
#include "channel/system_channels.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velquist {

class RuntimeChannels : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList channel_names READ qml_channel_names NOTIFY channelsChanged)

 public:
  // The registry must outlive this object.
  explicit RuntimeChannels(SystemChannels& system_channels, QObject* parent = nullptr);

  SystemChannels& system_channels() const { return system_channels_; }

  // Snapshots; channel_names is in display order (logger-only channels first).
  std::shared_ptr<const ChannelMetaMap> channels() const;
  std::shared_ptr<const ChannelNameList> channel_names() const;
  // The last map received from the data bus (a copy taken during the call), or none before the first.
  std::shared_ptr<const ChannelMetaMap> active_runtime_channels() const;

  // Starts again from the registry: its records in registry order and a copy of its name list.
  void reload_system_channels();

  // The data bus's metadata listener. Registered channels take the logger's name, units, range and
  // precision (in the registry too); channels the registry lacks go to the front of the name list,
  // latest arrival first.
  void on_runtime_channel_meta(const ChannelMetaMap& metas);

  // The merged record of that name, else the given default.
  ChannelMeta findChannelMeta(const std::string& name, const ChannelMeta& def = UNKNOWN_CHANNEL()) const;
  // The merged record of that name, or none for a channel the system does not know.
  std::optional<ChannelMeta> findChannelMeta(const std::string& name, std::nullopt_t) const;

  // A copy of the logger's channels once any were received, else of the merged channels.
  ChannelMetaMap get_active_channels() const;

  QStringList qml_channel_names() const;

 signals:
  void channelsChanged();

 private:
  SystemChannels& system_channels_;
  mutable std::mutex lock_;
  std::shared_ptr<const ChannelMetaMap> channels_;
  std::shared_ptr<const ChannelNameList> channel_names_;
  std::shared_ptr<const ChannelMetaMap> active_runtime_channels_;
};

}  // namespace velquist
