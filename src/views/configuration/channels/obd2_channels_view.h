#pragma once
// The "OBDII" tab: the OBD-II switch and the list of PID channels (at most 20 reach the logger), with
// delete, import from an "obd2" preset and the list as a preset; and the catalogue of standard PIDs
// (resource/settings/obd2_channels.json) that the mapping dialog fills channels from.
// OBD2ChannelsView.qml draws the tab. GUI thread only.
#include "config/can_config.h"
#include "views/configuration/base_config_view.h"
#include "views/configuration/channels/can_mapping_view.h"
#include "widgets/presets/presets_button.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QPointer>

#include <map>
#include <memory>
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

// The PIDs a mode takes: one byte for the services whose parameter ids are one byte (01h current data, 02h
// freeze frame, 09h vehicle information), two bytes for the data identifiers of 22h; other modes (23h reads
// by memory address) any PID from PIDConfigTab::PID_MIN to PID_MAX.
struct PidRange {
  long long min;
  long long max;
};
PidRange pid_range(int mode);
// The "OBDII PID" field's rule: a whole number (as every whole-number field reads it) within the mode's
// range, else none.
std::optional<long long> parse_pid(const QString& text, int mode);
// "29 bit mode": the response id of a 29-bit (ticked) or 11-bit request.
void set_29_bit_mode(CANMapping& mapping, bool on);
bool is_29_bit_mode(const CANMapping& mapping);
// The mode's label ("22h" for 34); "01h" for a mode not offered.
QString obd2_mode_label(int mode);

// The "OBDII PID" tab of the OBD-II mapping dialog: PID, mode, passive mode and 29-bit mode of the record.
class PIDConfigTab : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the OBD-II mapping dialog")
  Q_PROPERTY(QString pid_text READ pid_text NOTIFY changed)
  Q_PROPERTY(QString mode_label READ mode_label NOTIFY changed)
  Q_PROPERTY(QStringList mode_labels READ mode_labels CONSTANT)
  Q_PROPERTY(bool passive READ passive NOTIFY changed)
  Q_PROPERTY(bool bit29 READ bit29 NOTIFY changed)
  // Why the PID typed is none the record can take ("Mode 01h takes a PID from 0 to 255"); empty while it is.
  Q_PROPERTY(QString pid_error READ pid_error NOTIFY changed)

 public:
  static constexpr long long PID_MIN = 0;
  static constexpr long long PID_MAX = 4294967295LL;
  static constexpr const char* DEFAULT_MODE = "01h";

  explicit PIDConfigTab(QObject* parent = nullptr) : QObject(parent) {}
  // Shows the record and edits it from now on; its PID is shown as stored, whatever its mode.
  void fill(PidConfig* record);
  QString pid_text() const { return pid_text_; }
  QString pid_error() const { return pid_error_; }
  QString mode_label() const;
  QStringList mode_labels() const;
  bool passive() const { return record_ && record_->passive; }
  bool bit29() const { return record_ && is_29_bit_mode(record_->mapping); }

  // Every change of the PID field's text: the field keeps what was typed; a PID within the mode's range
  // is stored, any other text (empty, out of range) stores nothing and says the range (pid_error).
  Q_INVOKABLE void set_pid_text(const QString& text);
  Q_INVOKABLE void set_mode_label(const QString& label);
  Q_INVOKABLE void set_passive(bool on);
  Q_INVOKABLE void set_29_bit(bool on);

 signals:
  void changed();

 private:
  // Judges the text against the record's mode: stores the PID, or says the range.
  void take_pid_text();

  PidConfig* record_ = nullptr;
  QString pid_text_;
  QString pid_error_;
};

// The OBD-II mapping dialog's own logic: the name picker offers only the catalogue's names, and picking
// one fills the record from the catalogue (asking first when an existing channel was customised).
class OBD2ChannelConfigView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the OBDII tab")
  Q_PROPERTY(QStringList channel_filter_list READ channel_filter_list CONSTANT)
  Q_PROPERTY(velquist::PIDConfigTab* pid_tab READ pid_tab CONSTANT)
  Q_PROPERTY(velquist::CANChannelConfigView* channel_tab READ channel_tab CONSTANT)
  // What the first field holding nothing the record can take needs: the PID's range, else the CAN tabs'
  // note ("CAN ID takes a whole number"); empty while every field holds one. OK waits while it is not.
  Q_PROPERTY(QString field_error READ field_error NOTIFY field_error_changed)

 public:
  OBD2ChannelConfigView(const OBD2Settings* catalogue, const UnitsConversionFilters& units, bool is_new,
                        ConfigViewUi* ui, RuntimeChannels* channels = nullptr, QObject* parent = nullptr);
  // Edits the record in place; keeps a copy of it as opened.
  void init_config(PidConfig* record, int max_sample_rate);
  PidConfig* record() const { return record_; }
  QStringList channel_filter_list() const;
  PIDConfigTab* pid_tab() const { return pid_tab_; }
  QString field_error() const;
  // Whether OK may keep the record: its PID field holds a PID its mode takes, and every number field of the
  // CAN tabs a number.
  bool can_keep() const { return field_error().isEmpty(); }
  CANChannelConfigView* channel_tab() const { return channel_tab_; }
  // Whether the record as opened differs from the catalogue entry of the name it had then.
  bool is_customized() const;
  // The name picker chose (or its Customize Channel dialog saved) this name.
  Q_INVOKABLE void on_channel_selected(const QString& name);

 signals:
  // Every tab is to be built again from the record.
  void tabs_invalidated();
  void field_error_changed();

 private:
  void apply(const PidConfig& entry);

  const OBD2Settings* catalogue_;
  bool is_new_;
  ConfigViewUi* ui_;
  PIDConfigTab* pid_tab_;
  CANChannelConfigView* channel_tab_;
  PidConfig* record_ = nullptr;
  PidConfig opened_;
  int max_sample_rate_ = 0;
};

class OBD2ChannelsView : public BaseConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(bool enabled READ enabled NOTIFY list_changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY list_changed)
  Q_PROPERTY(bool add_enabled READ add_enabled NOTIFY list_changed)
  Q_PROPERTY(bool show_notice READ show_notice NOTIFY list_changed)
  Q_PROPERTY(velquist::PresetsButton* presets READ presets CONSTANT)
  Q_PROPERTY(QString limit_warning READ limit_warning NOTIFY list_changed)
  Q_PROPERTY(QString catalogue_error READ catalogue_error NOTIFY list_changed)

 public:
  static constexpr int DEFAULT_OBD2_SAMPLE_RATE = 1;

  explicit OBD2ChannelsView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override;
  // The PRESETS button ("obd2" presets).
  PresetsButton* presets() const { return presets_; }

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
  // The add and edit dialogs: an OBD-II mapping editor over a draft (a new channel, or a copy of the one
  // edited); finish_dialog(true) keeps the draft, false drops it. Null before a section is shown or for an
  // index outside the list.
  Q_INVOKABLE QObject* open_add_dialog();
  Q_INVOKABLE QObject* open_edit_dialog(int index);
  Q_INVOKABLE void finish_dialog(bool ok);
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

 protected:
  void on_vantri_changed() override;

 private:
  void load_catalogue();
  void apply_import(std::vector<PidConfig> pids, bool overwrite);
  QObject* open_dialog(std::shared_ptr<PidConfig> draft, int index);
  void modified();

  LgxConfig* config_ = nullptr;  // whose channels a new one is named apart from
  Obd2Config* section_ = nullptr;
  int max_sample_rate_ = 0;
  PresetsButton* presets_;
  std::optional<OBD2Settings> catalogue_;
  QString catalogue_error_;
  UnitsConversionFilters units_;
  // The open dialog's draft and the index it replaces (-1: a new channel); the editor keeps it alive.
  std::shared_ptr<PidConfig> draft_;
  int draft_index_ = -1;
  QPointer<QObject> dialog_view_;
};

}  // namespace velquist
