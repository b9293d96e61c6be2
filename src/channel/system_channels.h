#pragma once
// The registry of known channels, read once from resource/channel_meta/system_channels.json. One
// registry serves the process: the settings object builds it and every screen shares it.
//
// Readers on the GUI thread and the metadata merge on the logger's receive thread meet here, so the
// map and the name list are immutable snapshots swapped whole under a lock: a reader always sees a
// complete list and map.
#include "channel/channel_meta.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velquist {

using ChannelNameList = std::vector<std::string>;

class SystemChannels : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString base_dir READ qml_base_dir CONSTANT)
  Q_PROPERTY(QStringList channel_names READ qml_channel_names NOTIFY channelsChanged)

 public:
  static constexpr int CHANNEL_TYPE_UNKNOWN = velquist::CHANNEL_TYPE_UNKNOWN;
  static constexpr int CHANNEL_TYPE_SENSOR = velquist::CHANNEL_TYPE_SENSOR;
  static constexpr int CHANNEL_TYPE_IMU = velquist::CHANNEL_TYPE_IMU;
  static constexpr int CHANNEL_TYPE_TIME = velquist::CHANNEL_TYPE_TIME;
  static constexpr int CHANNEL_TYPE_STATS = velquist::CHANNEL_TYPE_STATS;
  static constexpr int CHANNEL_TYPE_UTC = velquist::CHANNEL_TYPE_UTC;
  static constexpr int CHANNEL_TYPE_GPS = velquist::CHANNEL_TYPE_GPS;

  // The registry file, below the base folder.
  static constexpr const char* CHANNELS_FILE = "resource/channel_meta/system_channels.json";

  // Loads the registry from base_dir (the working folder when empty). A missing or malformed file is
  // logged and thrown: without the registry the application cannot be built. The first registry
  // built becomes the process-wide instance unless one is already set.
  explicit SystemChannels(std::string base_dir = {}, QObject* parent = nullptr);
  ~SystemChannels() override;

  SystemChannels(const SystemChannels&) = delete;
  SystemChannels& operator=(const SystemChannels&) = delete;

  const std::string& base_dir() const { return base_dir_; }

  // Snapshots in file order; they never change once handed out.
  std::shared_ptr<const ChannelMetaMap> channels() const;
  std::shared_ptr<const ChannelNameList> channel_names() const;

  // The registered record of that name; for a name not registered, the default's values under the
  // asked name. Thread-safe; returns a copy.
  ChannelMeta find_channel_meta(const std::string& name, const ChannelMeta& def = UNKNOWN_CHANNEL()) const;

  // The logger's metadata merge: copies name, units, min, max and precision of each given record onto
  // the registered record of the same name (sample rate and kind stay as loaded); names the registry
  // lacks are ignored. The values stay for the life of the process.
  void apply_logger_records(const ChannelMetaMap& logger_metas);

  // The process-wide registry: the one the settings object built (set_instance, or the first one
  // constructed). When none exists yet, one is loaded from the built-in resource folder.
  static SystemChannels& get_instance();
  static void set_instance(SystemChannels* instance);

  QString qml_base_dir() const { return QString::fromStdString(base_dir_); }
  QStringList qml_channel_names() const;

 signals:
  void channelsChanged();

 private:
  void load();

  const std::string base_dir_;
  mutable std::mutex lock_;
  std::shared_ptr<const ChannelMetaMap> channels_;
  std::shared_ptr<const ChannelNameList> channel_names_;
};

}  // namespace velquist
