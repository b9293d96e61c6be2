#pragma once
// The local catalogue's presets of one mapping type ("System" tab of the preset browser, and the setup
// wizard's preset step): refilled REFRESH_DELAY after the catalogue or the type changes, one row per
// preset in catalogue order ({id, name, notes, preview}); releasing a row raises on_preset_selected.
// "Update" refreshes the catalogue from the cloud service, with its progress for the status popup.
// GUI thread only; the refresh's callbacks are handed to it.
#include "presets/preset_manager.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class SystemPresetsView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the preset views")
  Q_PROPERTY(QVariantList presets READ presets NOTIFY presets_changed)
  Q_PROPERTY(bool update_enabled READ update_enabled NOTIFY update_enabled_changed)
  Q_PROPERTY(double progress_value READ progress_value NOTIFY progress_changed)
  Q_PROPERTY(QString update_msg READ update_msg NOTIFY progress_changed)

 public:
  static constexpr double REFRESH_DELAY = 0.2;
  static inline const QString ERROR_TEXT =
      QStringLiteral("There was an error updating the presets.\n\nPlease check your network connection and try again");
  // "Update" with no cloud service address set: nothing is asked.
  static inline const QString NO_ADDRESS_TEXT =
      QString::fromLatin1(PresetManager::NO_ADDRESS_TEXT) + QStringLiteral(": the presets cannot be updated");
  explicit SystemPresetsView(FrameClock* clock = nullptr, QObject* parent = nullptr);
  ~SystemPresetsView() override;
  void set_clock(FrameClock* clock) { clock_ = clock; }

  void set_preset_manager(PresetManager* manager);
  void set_mapping_type(const std::string& type);
  // Refills the list REFRESH_DELAY later once both the catalogue and the type are set.
  Q_INVOKABLE void init_view();
  void refresh();
  QVariantList presets() const { return presets_; }
  bool update_enabled() const { return update_enabled_; }
  double progress_value() const { return progress_value_; }
  QString update_msg() const { return update_msg_; }
  Q_INVOKABLE void select(qlonglong mapping_id) { emit on_preset_selected(mapping_id); }
  // "Update": refreshes the catalogue; update_started, then update_finished(ok, the text to show when not ok).
  // With no cloud service address set, only update_finished(false, NO_ADDRESS_TEXT); with a catalogue that
  // cannot be saved, only update_finished(false, its not_saved_toast).
  Q_INVOKABLE void update();
  // The status view's progress handler (any thread).
  void on_progress(std::optional<int> count, std::optional<int> total, std::optional<std::string> message);

 signals:
  void presets_changed();
  void update_enabled_changed();
  void progress_changed();
  void on_preset_selected(qlonglong mapping_id);
  void update_started();
  void update_finished(bool ok, const QString& error_text);

 private:
  FrameClock& clock() const { return clock_ ? *clock_ : frame_clock(); }
  void set_update_enabled(bool enabled);
  FrameClock* clock_;
  PresetManager* manager_ = nullptr;
  std::string mapping_type_;
  QVariantList presets_;
  bool update_enabled_ = false;
  double progress_value_ = 0;
  QString update_msg_;
  Lifeline life_;
};

}  // namespace velquist
