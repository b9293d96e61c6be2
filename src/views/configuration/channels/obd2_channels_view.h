#pragma once
// The "OBDII" tab: the OBD-II switch and the list of PID channels (at most 20 reach the logger), with
// delete, import from an "obd2" preset and the list as a preset; and the catalogue of standard PIDs
// (resource/settings/obd2_channels.json) that the mapping dialog fills channels from.
// OBD2ChannelsView.qml draws the tab. GUI thread only.
#include "config/can_config.h"
#include "views/configuration/base_config_view.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// The PID catalogue: channel name to its standard PID record, names in the order first read.
class OBD2Settings {
 public:
  static constexpr const char* FILE = "resource/settings/obd2_channels.json";
  // Reads the catalogue under base_dir; throws std::runtime_error when it is missing or does not read.
  explicit OBD2Settings(const std::string& base_dir);
  const std::vector<std::string>& getChannelNames() const { return names_; }
  const PidConfig* find(const std::string& name) const;

 private:
  std::vector<std::string> names_;
  std::map<std::string, PidConfig> by_name_;
};

// The "OBDII PID" field's rule: a whole number from 0 to 4294967295, else none (the field shows the
// stored PID again).
std::optional<long long> parse_pid(const QString& text);
// "29 bit mode": the response id of a 29-bit (ticked) or 11-bit request.
void set_29_bit_mode(CANMapping& mapping, bool on);
bool is_29_bit_mode(const CANMapping& mapping);
// The mode's label ("22h" for 34); "01h" for a mode not offered.
QString obd2_mode_label(int mode);

class OBD2ChannelsView : public BaseConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(bool enabled READ enabled NOTIFY list_changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY list_changed)
  Q_PROPERTY(bool add_enabled READ add_enabled NOTIFY list_changed)
  Q_PROPERTY(bool show_notice READ show_notice NOTIFY list_changed)
  Q_PROPERTY(QString limit_warning READ limit_warning NOTIFY list_changed)
  Q_PROPERTY(QString catalogue_error READ catalogue_error NOTIFY list_changed)

 public:
  static constexpr int DEFAULT_OBD2_SAMPLE_RATE = 1;

  explicit OBD2ChannelsView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override;

  Obd2Config* section() const { return section_; }
  const OBD2Settings* catalogue() const { return catalogue_ ? &*catalogue_ : nullptr; }
  bool enabled() const { return section_ && section_->enabled; }
  // Per PID channel: name, rate ("10Hz") and whether it lies beyond what the logger takes.
  QVariantList rows() const;
  bool add_enabled() const;
  bool show_notice() const { return !section_ || section_->pids.empty(); }
  // Empty while the list fits the logger.
  QString limit_warning() const;
  QString catalogue_error() const { return catalogue_error_; }

  // The tab is shown (again): a catalogue that could not be read is read again.
  Q_INVOKABLE void on_shown();
  Q_INVOKABLE void set_enabled(bool on);
  Q_INVOKABLE void delete_channel(int index);
  int add_channel(const PidConfig& channel);
  void replace_channel(int index, const PidConfig& channel);
  // PIDs of an "obd2" preset's data ({"pids": [...]}), read whole first; OVERWRITE or APPEND is asked
  // when the list holds any. Throws (after showing "Error") when the data does not read.
  void import_preset_data(const Json& data);
  void import_system_preset(long long id);
  // The section's body as the logger gets it (at most 20 PIDs).
  Json preset_data() const;

 signals:
  void list_changed();

 private:
  void load_catalogue();
  void apply_import(std::vector<PidConfig> pids, bool overwrite);
  void modified();

  Obd2Config* section_ = nullptr;
  int max_sample_rate_ = 0;
  std::optional<OBD2Settings> catalogue_;
  QString catalogue_error_;
};

}  // namespace velquist
