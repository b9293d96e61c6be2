#pragma once
// The "CAN Mapping" tab: the user's CAN channel mappings (each a logger channel computed from a field
// of a CAN frame) with add, edit and delete, import from a DBC file or a "can" preset, and the list as
// a preset. CANChannelsView.qml draws it. GUI thread only.
#include "config/can_config.h"
#include "config/dbc_file.h"
#include "config/units_conversion.h"
#include "util/gui_thread.h"
#include "util/threadutil.h"
#include "views/configuration/base_config_view.h"
#include "views/configuration/channels/dbc_signal_chooser.h"
#include "views/configuration/lgx/config_view_ui.h"
#include "widgets/presets/presets_button.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace velquist {

// "× 0.1 ÷ 1.0 + 40.0": the mapping's formula as the list shows it (the adder's sign, then its size).
QString can_formula_text(const CANMapping& mapping);

// Each entry of a preset's list read as a new mapping; all or nothing (throws on the first that does not
// read, naming its position).
std::vector<CANChannel> can_channels_from_entries(const Json& entries);

class CANChannelsView : public BaseConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(bool enabled READ enabled NOTIFY list_changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY list_changed)
  Q_PROPERTY(bool add_enabled READ add_enabled NOTIFY list_changed)
  Q_PROPERTY(bool show_notice READ show_notice NOTIFY list_changed)
  Q_PROPERTY(velquist::PresetsButton* presets READ presets CONSTANT)

 public:
  static constexpr int DEFAULT_CAN_SAMPLE_RATE = 1;
  static constexpr const char* DBC_DIR_SECTION = "preferences";
  static constexpr const char* DBC_DIR_OPTION = "dbc_file_dir";

  explicit CANChannelsView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);
  // Waits for a DBC file still being read (at most one file of MAX_DBC_FILE_BYTES).
  ~CANChannelsView() override;

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override;
  // The PRESETS button ("can" presets).
  PresetsButton* presets() const { return presets_; }

  CANChannels* section() const { return section_; }
  bool enabled() const { return section_ && section_->enabled; }
  // Per mapping: name, rate ("10Hz"), CAN id, "offset(len)", formula.
  QVariantList rows() const;
  bool add_enabled() const;
  bool show_notice() const { return !section_ || section_->channels.empty(); }
  int slot_count() const { return slots_count_; }
  int max_sample_rate() const { return max_sample_rate_; }

  Q_INVOKABLE void set_enabled(bool on);
  // A new mapping (rate 1, a name no channel of the configuration has) for the add dialog.
  CANChannel new_channel() const;
  // Appends a mapping (the add dialog's OK); returns its index, or -1 before a section is shown.
  int add_can_channel(const CANChannel& channel);
  // Puts an edited copy in the mapping's place (the edit dialog's OK); an index outside the list does nothing.
  void replace_channel(int index, const CANChannel& channel);
  // Asks, then removes the mapping.
  Q_INVOKABLE void delete_channel(int index);
  // The add and edit dialogs: a mapping editor over a draft (a new mapping, or a copy of the one edited);
  // finish_dialog(true) keeps the draft (unless a field of it holds no number: OK waits then), false drops
  // it. Null before a section is shown or for an index outside the list.
  Q_INVOKABLE QObject* open_add_dialog();
  Q_INVOKABLE QObject* open_edit_dialog(int index);
  Q_INVOKABLE void finish_dialog(bool ok);

  // Mappings from a preset's data ({"chans": [...]}): asks OVERWRITE or APPEND when the list holds any.
  // Throws (after showing "Error") when the data does not read and nothing was asked; a failure after
  // the question is shown and logged.
  void import_preset_data(const Json& data);
  // A system preset of the catalogue; an id it does not hold imports nothing.
  void import_system_preset(long long id);
  // The section's body as a preset's data.
  Json preset_data() const;

  // "Import": the file chooser for a DBC file.
  Q_INVOKABLE void import_dbc();
  // What the chooser answered (paths empty when nothing was chosen). The file is read on a worker thread
  // behind a progress dialog; when it holds signals to map, OVERWRITE or APPEND is asked (when the list
  // holds any), then choose_dbc_signals offers them.
  void on_dbc_selected(const QStringList& paths);
  // The signals on offer until finish_dbc_import; null when none are.
  DbcSignalChooser* dbc_chooser() const { return dbc_chooser_; }
  // The "Import DBC" dialog's answer: IMPORT (true) maps the chosen signals, under names unique against the
  // mappings kept, then offers the tip on what was imported; CANCEL, nothing chosen or more chosen than the
  // slots free import nothing.
  Q_INVOKABLE void finish_dbc_import(bool ok);

 signals:
  void list_changed();
  // The signals of a DBC file to choose from (the tab shows them in the "Import DBC" dialog).
  void choose_dbc_signals(velquist::DbcSignalChooser* chooser);

 protected:
  void on_vantri_changed() override;

 private:
  // Replaces (or extends) the list with the converted entries, then marks the section.
  void apply_import(std::vector<CANChannel> channels, bool overwrite);
  QObject* open_dialog(std::shared_ptr<CANChannel> draft, int index);
  void modified();
  void read_dbc(const std::string& path);
  void on_dbc_read(int reading, std::shared_ptr<const DbcDatabase> database, const std::string& error);
  void offer_dbc_signals(std::shared_ptr<const DbcDatabase> database, bool overwrite);
  void dbc_failed(const std::string& error);

  LgxConfig* config_ = nullptr;  // whose channels a new one is named apart from
  CANChannels* section_ = nullptr;
  int max_sample_rate_ = 0;
  PresetsButton* presets_;
  // The open dialog's draft and the index it replaces (-1: a new mapping); the editor keeps it alive.
  std::shared_ptr<CANChannel> draft_;
  int draft_index_ = -1;
  QPointer<QObject> dialog_view_;
  int slots_count_ = 0;
  UnitsConversionFilters units_;
  // The DBC import: the read under way (a newer one makes an older one's result void), its progress
  // dialog, and the signals on offer with what they go into.
  int dbc_reading_ = 0;
  std::unique_ptr<UiProgress> dbc_progress_;
  QPointer<DbcSignalChooser> dbc_chooser_;
  QPointer<DbcSignalChooser> dbc_answered_;  // the last one answered
  bool dbc_overwrite_ = false;
  CANChannels* dbc_section_ = nullptr;
  Lifeline lifeline_;
  WorkerThreads workers_;  // last: joined before the members its results reach are gone
};

}  // namespace velquist
