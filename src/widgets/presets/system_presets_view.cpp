/*
 * Keeps a list of one mapping type's presets in step with the catalogue and runs the catalogue's
 * update. Setting the manager or the type schedules a delayed refresh, which rebuilds the rows and
 * enables updating. An update disables it again, passes progress on and ends with another refresh,
 * whether it succeeded or failed. Deferred work goes through life_, so it is dropped once the view
 * is destroyed.
 */
#include "widgets/presets/system_presets_view.h"

#include "util/log.h"

namespace velquist {

SystemPresetsView::SystemPresetsView(FrameClock* clock, QObject* parent) : QObject(parent), clock_(clock) {}

SystemPresetsView::~SystemPresetsView() { life_.cut(); }

void SystemPresetsView::set_preset_manager(PresetManager* manager) {
  manager_ = manager;
  init_view();
}

void SystemPresetsView::set_mapping_type(const std::string& type) {
  mapping_type_ = type;
  init_view();
}

void SystemPresetsView::init_view() {
  if (!manager_ || mapping_type_.empty()) return;
  // Setting both the manager and the type in a row may queue two refreshes. That does no harm, as
  // each reads the members when it runs and rebuilds the whole list.
  clock().schedule_once(life_.guard([this](double) { refresh(); }), REFRESH_DELAY);
}

void SystemPresetsView::refresh() {
  presets_.clear();
  if (manager_) {
    for (const auto& [id, p] : manager_->get_presets_by_type(mapping_type_)) {
      presets_.append(QVariantMap{{"id", QVariant::fromValue(id)},
                                  {"name", QString::fromStdString(p.name)},
                                  {"notes", QString::fromStdString(p.notes.value_or(""))},
                                  {"preview", QString::fromStdString(p.local_image_path.value_or(""))}});
    }
  }
  emit presets_changed();
  // This is where updating becomes possible again after update() has disabled it, so each outcome
  // of an update has to lead here.
  set_update_enabled(true);
}

void SystemPresetsView::set_update_enabled(bool enabled) {
  if (enabled == update_enabled_) return;
  update_enabled_ = enabled;
  emit update_enabled_changed();
}

void SystemPresetsView::on_progress(std::optional<int> count, std::optional<int> total,
                                    std::optional<std::string> message) {
  // A missing or zero count or total leaves the last value standing and avoids dividing by zero. A
  // count of 30 out of 120 gives 25.
  if (count.value_or(0) != 0 && total.value_or(0) != 0) progress_value_ = 100.0 * *count / *total;
  if (message && !message->empty()) update_msg_ = QString::fromStdString(*message);
  emit progress_changed();
}

void SystemPresetsView::update() {
  if (!manager_) return;
  if (!manager_->has_cloud_address()) {
    vlog::warning("PresetBrowserView: not updating: no cloud address is set");
    emit update_finished(false, NO_ADDRESS_TEXT);
    return;
  }
  if (!manager_->read_only_reason().empty()) {
    // Nothing fetched could be kept: the user learns why rather than being sent to the network.
    emit update_finished(false, QString::fromStdString(PresetManager::not_saved_toast(manager_->read_only_reason())));
    return;
  }
  set_update_enabled(false);
  // The previous run's progress is cleared before update_started, so its receivers read fresh
  // values.
  progress_value_ = 0;
  update_msg_.clear();
  emit progress_changed();
  emit update_started();
  // The catalogue's callbacks arrive on its worker: each goes to the GUI thread, where it runs only while
  // this view lives.
  auto progress = life_.guard([this](std::optional<int> count, std::optional<int> total, std::optional<std::string> message) {
    on_progress(count, total, std::move(message));
  });
  auto done = life_.guard([this](bool ok, const std::string& error) {
    if (ok) {
      update_msg_ = QStringLiteral("Processing...");
      emit progress_changed();
    } else {
      vlog::error("PresetBrowserView: Error updating: {}", vlog::outside_text(error));
    }
    // Scheduled for both outcomes, since a failed update must also enable updating again.
    clock().next_frame(life_.guard([this](double) { refresh(); }));
    emit update_finished(ok, ok ? QString() : ERROR_TEXT);
  });
  manager_->refresh(
      [progress](std::optional<int> count, std::optional<int> total, std::optional<std::string> message) {
        post_to_gui([progress, count, total, message] { progress(count, total, message); });
      },
      [done] { post_to_gui([done] { done(true, std::string()); }); },
      [done](const std::string& error) { post_to_gui([done, error] { done(false, error); }); });
}

}  // namespace velquist
