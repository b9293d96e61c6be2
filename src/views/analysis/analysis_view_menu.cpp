// The analysis screen's customisation menu (gear): lock, add gauge, page settings, page removal and the
// page presets of mapping type "vq_analysis". The look draws the menu and the dialogs; this holds what
// they do.
#include "presets/preset_manager.h"
#include "settings/system_settings.h"
#include "util/log.h"
#include "vantri_api/types/vantri_records.h"
#include "vantri_api/vantri_api.h"
#include "views/analysis/analysis_view.h"
#include "widgets/presets/presets_button.h"

#include <QQmlEngine>

#include <algorithm>

namespace velquist {

void AnalysisView::set_preset_manager(PresetManager* manager) {
  preset_manager_ = manager;
  // The presets model and its connections are made once; connecting again would import one chosen
  // preset twice.
  if (presets_) return;
  presets_ = new PresetsButton(QString::fromLatin1(vantri::VantriPreset::MAPPING_TYPE_VELQUIST_ANALYSIS),
                               QStringLiteral("Analysis Page"), manager, this);
  QQmlEngine::setObjectOwnership(presets_, QQmlEngine::CppOwnership);
  // set_vantri() may have run before presets_ existed, when it could only store the facade, so the
  // stored one is passed on here.
  presets_->set_vantri(vantri_);
  connect(presets_, &PresetsButton::dialog_requested, this, &AnalysisView::preset_dialog_requested);
  connect(presets_, &PresetsButton::on_import_system_preset, this,
          [this](PresetsButton*, qint64 id) { import_system_preset(id); });
  connect(presets_, &PresetsButton::on_import_shared_preset, this,
          [this](PresetsButton*, const vantri::VantriPreset& preset) { import_preset_data(preset.preset_data); });
  connect(presets_, &PresetsButton::on_login_request, this, [this](PresetsButton*) { emit on_login_request(); });
  emit setupChanged();
}

void AnalysisView::set_vantri(std::shared_ptr<vantri::VantriAPI> vantri) {
  vantri_ = std::move(vantri);
  // The open preset dialogs' views follow through the presets model.
  if (presets_) presets_->set_vantri(vantri_);
}

void AnalysisView::set_menu(double height, bool locked) {
  // Height and lock state share one signal, sent after both are stored, so a binding never sees
  // one new and the other old.
  if (height == menu_height_ && locked == menu_locked_) return;
  menu_height_ = height;
  menu_locked_ = locked;
  emit menuChanged();
}

void AnalysisView::prepare_menu() {
  // A close left over from locking the page less than MENU_CLOSE_DELAY ago would otherwise shut
  // the menu that is being opened.
  if (menu_close_) menu_close_->cancel();
  BaseConfigurableAnalysisPage* page = current_screen();
  const bool locked = page ? page->locked() : true;
  set_menu(locked ? MENU_HEIGHT_LOCKED : MENU_HEIGHT_UNLOCKED, locked);
}

void AnalysisView::menu_toggle_lock() {
  // The target is the opposite of what the panel shows, not of what the page says. Opened on a
  // locked page at height 155, the first press gives unlocked and 235; the next gives locked and
  // 165, and schedules the close.
  const bool locked = !menu_locked_;
  BaseConfigurableAnalysisPage* page = current_screen();
  // The page is missing or already in the wanted state, so only the panel flips and the height
  // stays; toggling the model here would turn the page the wrong way.
  if (!page || page->locked() == locked) {
    set_menu(menu_height_, locked);
    return;
  }
  set_menu(locked ? MENU_HEIGHT_LOCKED_TOGGLED : MENU_HEIGHT_UNLOCKED_TOGGLED, locked);
  model_->toggle_lock();
  if (locked) {
    // Cancelling first keeps a single close pending, counted from the latest locking.
    if (menu_close_) menu_close_->cancel();
    menu_close_ = frame_clock().schedule_once(life_.guard([this](double) { emit close_menu_requested(); }),
                                              MENU_CLOSE_DELAY);
  }
}

void AnalysisView::menu_add_gauge() {
  if (BaseConfigurableAnalysisPage* page = current_screen()) page->add_new_gauge();
  emit close_menu_requested();
}

void AnalysisView::menu_page_settings() {
  emit close_menu_requested();
  if (current_screen()) emit page_settings_requested();
}

void AnalysisView::menu_remove_page() {
  emit close_menu_requested();
  if (!model_ || model_->pages().size() <= 1) {
    emit toast(LAST_PAGE_TOAST);
    return;
  }
  emit confirm_remove_page_requested();
}

void AnalysisView::remove_current_page() {
  // Checked again although menu_remove_page() did so, because the pages may have changed while the
  // confirmation was open. Two pages pass, one does not.
  if (!model_ || model_->pages().size() <= 1) return;
  // The model removes by its own handle, while the page holds the preference key and the settings
  // pointer; both are fetched before remove_page() takes them away.
  AnalysisScreenPage* current = model_->current_screen();
  BaseConfigurableAnalysisPage* page = current_screen();
  if (!current || !page) return;
  if (settings_) settings_->userPrefs().remove_pref(AnalysisScreenModel::PREFS_SECTION, page->page_key);
  // A save still pending would write the entry back before the page is gone.
  page->settings = nullptr;
  model_->remove_page(current);
  // The carousel shows the page the model made current.
  if (carousel_ && current_screen()) {
    const auto& slides = carousel_->slides();
    // The carousel goes by position and the model by page, so the index is found by pointer: a
    // match in the third slide gives 2. A page not among the slides leaves the index alone.
    const auto it = std::find(slides.begin(), slides.end(), current_screen());
    if (it != slides.end()) carousel_->set_index(static_cast<int>(it - slides.begin()));
  }
}

QVariantMap AnalysisView::page_settings() const {
  BaseConfigurableAnalysisPage* page = current_screen();
  if (!page) return {};
  return {{"name", QString::fromStdString(page->dash_name())},
          {"aspect_ratio", QString::fromStdString(page->dash_aspect_ratio())}};
}

void AnalysisView::save_page_settings(const QString& name, const QString& aspect_ratio) {
  BaseConfigurableAnalysisPage* page = current_screen();
  if (!page) return;
  page->set_dash_name(name.left(DashboardPageSettings::MAX_NAME_LENGTH).toStdString());
  page->set_dash_aspect_ratio(aspect_ratio.toStdString());
  page->schedule_save_config();
  emit toast(QString::fromStdString(page->dash_name()));
}

void AnalysisView::menu_import_preset() {
  emit close_menu_requested();
  if (presets_) presets_->run_action(QStringLiteral("import"));
}

void AnalysisView::menu_save_preset() {
  emit close_menu_requested();
  BaseConfigurableAnalysisPage* page = current_screen();
  if (!page || !presets_) return;
  // The page is locked before saving and nothing here unlocks it afterwards. The configuration is
  // read on the next frame, where page and presets are looked up afresh because either may have
  // gone by then.
  if (!page->locked()) model_->toggle_lock();
  frame_clock().next_frame(life_.guard([this](double) {
    BaseConfigurableAnalysisPage* shown = current_screen();
    if (!shown || !presets_) return;
    presets_->set_source_widget(shown);
    presets_->save_preset(shown->get_page_config());
  }));
}

void AnalysisView::menu_manage_presets() {
  emit close_menu_requested();
  if (presets_) presets_->run_action(QStringLiteral("manage"));
}

bool AnalysisView::import_system_preset(long long preset_id) {
  vlog::info("AnalysisView: Preset {} selected", preset_id);
  if (!preset_manager_) return false;
  const auto preset = preset_manager_->get_preset_by_id(preset_id);
  if (!preset) return false;
  return add_page_from_preset(preset->mapping);
}

bool AnalysisView::import_preset_data(const Json& preset_data) { return add_page_from_preset(preset_data); }

bool AnalysisView::add_page_from_preset(const Json& config) {
  // The tests run in order and each depends on the one before: keys are looked up only in an
  // object, and the last test is the call that adds the page. The error stays empty only when that
  // call succeeded.
  std::string error;
  if (!model_) {
    error = "the screen is not set up";
  } else if (!config.is_object()) {
    error = "the preset holds no page configuration";
  } else if (!config.contains("dash_name")) {
    error = "the page configuration has no dash_name";
  } else if (!model_->add_page_from_preset(config)) {
    // A configuration without dash_type is reported as "unknown page type (none)".
    const auto type = config.find("dash_type");
    error = "unknown page type " + (type != config.end() ? json::to_wire(*type) : std::string("(none)"));
  }
  if (error.empty()) return true;
  // A preset that does not make a page is the preset's fault: shown and logged, never reported as a crash.
  vlog::error("AnalysisView: the preset could not be loaded: {}", error);
  emit preset_error(QStringLiteral("Error"),
                    QStringLiteral("There was an error loading the preset:\n\n") + QString::fromStdString(error));
  return false;
}

}  // namespace velquist
