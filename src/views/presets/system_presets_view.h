#pragma once
// Stand-in for the list of system presets of one mapping type (the issue "CAN/OBD-II mapping dialog…
// preset views" replaces it): the local catalogue's presets by name and notes; releasing a row raises
// on_preset_selected. GUI thread only.
#include "presets/preset_manager.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace velquist {

class SystemPresetsView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList presets READ presets NOTIFY presets_changed)  // {id, name, notes}
 public:
  static constexpr double REFRESH_DELAY = 0.2;
  explicit SystemPresetsView(FrameClock* clock = nullptr, QObject* parent = nullptr)
      : QObject(parent), clock_(clock) {}
  void set_clock(FrameClock* clock) { clock_ = clock; }

  void set_preset_manager(PresetManager* manager) {
    manager_ = manager;
    init_view();
  }
  void set_mapping_type(const std::string& type) {
    mapping_type_ = type;
    init_view();
  }
  // Refreshes the list REFRESH_DELAY later once both the catalogue and the type are set.
  void init_view() {
    if (!manager_ || mapping_type_.empty()) return;
    (clock_ ? *clock_ : frame_clock()).schedule_once(life_.guard([this](double) { refresh(); }), REFRESH_DELAY);
  }
  void refresh() {
    presets_.clear();
    if (manager_) {
      for (const auto& [id, p] : manager_->get_presets_by_type(mapping_type_)) {
        presets_.append(QVariantMap{{"id", QVariant::fromValue(id)},
                                    {"name", QString::fromStdString(p.name)},
                                    {"notes", QString::fromStdString(p.notes.value_or(""))}});
      }
    }
    emit presets_changed();
  }
  QVariantList presets() const { return presets_; }
  Q_INVOKABLE void select(qlonglong mapping_id) { emit on_preset_selected(mapping_id); }

 signals:
  void presets_changed();
  void on_preset_selected(qlonglong mapping_id);

 private:
  FrameClock* clock_;
  PresetManager* manager_ = nullptr;
  std::string mapping_type_;
  QVariantList presets_;
  Lifeline life_;
};

}  // namespace velquist
