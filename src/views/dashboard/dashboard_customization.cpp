/*
 * Turns what the user does in the dashboard's menu and dialogs into calls on the host, its current
 * page and the preset model, and answers the QML look with signals that open or close things.
 * Locking runs from the menu's lock button through the page to a delayed close of the menu.
 * Imported presets, from the catalogue or shared, meet in one guarded path that builds a page and
 * joins it to the host. The preferences dialog lives on an idle timer fed by an application-wide
 * event filter. Delayed work runs through a lifeline, and pages that may disappear meanwhile are
 * held by QPointer.
 */
#include "views/dashboard/dashboard_customization.h"

#include "api/lgxapi.h"
#include "config/lgxconfig.h"
#include "presets/preset_manager.h"
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "theme/metrics.h"
#include "uix/markup.h"
#include "uix/toast.h"
#include "uix/util/popup_scope.h"
#include "util/log.h"
#include "util/uuid.h"
#include "vantri_api/types/vantri_records.h"
#include "vantri_api/vantri_api.h"
#include "views/analysis/analysis_page.h"
#include "views/analysis/analysiscarousel.h"
#include "views/analysis/flowgaugeview.h"
#include "views/analysis/freeformview.h"
#include "views/dashboard/dashboard_host.h"
#include "views/dashboard/dashboard_preferences.h"
#include "uix/dialog/alert_view.h"
#include "widgets/presets/presets_button.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QQmlEngine>

#include <chrono>

namespace velquist {

namespace {

// Translates a menu action into the name its dialog is listed under, so "import" becomes
// "preset_browse". Callers look up with the action itself as the default, so an action not in the
// table keeps its own name.
const QMap<QString, QString>& dialog_names() {
  static const QMap<QString, QString> names{{"import", "preset_browse"}, {"save", "preset_save"}, {"manage", "preset_manage"}};
  return names;
}

}  // namespace

// The dashboard item becomes the QObject parent and so deletes this object with itself. The
// replaceable functions get working defaults here, because the methods below call them without
// testing whether they are set.
DashboardCustomization::DashboardCustomization(DashboardHost& host) : QObject(&host.dashboard_item()), host_(host) {
  confirm = [this](const QString& title, const QString& question, std::function<void(bool)> answer) {
    QQmlEngine* engine = qmlEngine(&host_.dashboard_item());
    if (!engine) {
      // Without an engine the question is dropped and the answer callback never runs, so a caller
      // must not count on being answered.
      vlog::warning("DashboardView: no window to ask \"{}\"", question.toStdString());
      return;
    }
    Dialogs(*engine).confirm_popup(title, question, [answer = std::move(answer)](bool yes) {
      if (answer) answer(yes);
    });
  };
  ok_popup = [this](const QString& title, const QString& message) {
    QQmlEngine* engine = qmlEngine(&host_.dashboard_item());
    if (!engine) {
      vlog::warning("DashboardView: no window to show \"{}\"", message.toStdString());
      return;
    }
    // The message can carry exception text, so its markup characters are escaped rather than
    // interpreted by the popup.
    Dialogs(*engine).ok_popup(title, escape_markup(message));
  };
  report_exception = [] {};
  gps_position = [] { return std::optional<GeoPoint>(); };
}

void DashboardCustomization::init(PresetManager* preset_manager) {
  // Only the first call has an effect; a later one, even with another manager, keeps the model and
  // its connections as they are.
  if (presets_) return;
  presets_ = new PresetsButton(QString::fromLatin1(vantri::VantriPreset::MAPPING_TYPE_VELQUIST_DASH),
                               QStringLiteral("Dashboard"), preset_manager, this);
  // This object is the parent and deletes the model; the QML engine that reads it through the
  // property must not collect it.
  QQmlEngine::setObjectOwnership(presets_, QQmlEngine::CppOwnership);
  // The import dialog has closed when these arrive.
  connect(presets_, &PresetsButton::on_import_system_preset, this,
          [this](PresetsButton*, qint64 id) { import_system_preset(id); });
  connect(presets_, &PresetsButton::on_import_shared_preset, this,
          [this](PresetsButton*, const vantri::VantriPreset& preset) { import_shared_preset(preset.preset_data); });
  connect(presets_, &PresetsButton::on_login_request, this, [this](PresetsButton*) { host_.request_login(); });
  emit presetsChanged();
}

DashboardCustomization::~DashboardCustomization() {
  // Cut first, so that no guarded callback can reach this object while the rest is taken down. The
  // event filter is removed even if the preferences were never opened, which Qt ignores.
  lifeline_.cut();
  if (close_menu_event_) close_menu_event_->cancel();
  if (idle_event_) idle_event_->cancel();
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

BaseConfigurableAnalysisPage* DashboardCustomization::current_page() const {
  // Null both when there is no current screen and when that screen is not a configurable page, so
  // callers need one test for the two cases.
  return dynamic_cast<BaseConfigurableAnalysisPage*>(host_.current_screen());
}

void DashboardCustomization::set_menu_height(double dp_height) {
  const double h = dp(dp_height);
  // The comparison is made in pixels, after the dp conversion, because that is the unit the
  // property holds.
  if (h == menu_height_) return;
  menu_height_ = h;
  emit menu_heightChanged();
}

void DashboardCustomization::close_menu() {
  if (close_menu_event_) close_menu_event_->cancel();
  emit close_menu_requested();
}

// ------------------------------------------------------------------------------------------ menu and lock

void DashboardCustomization::customize_dashboard() {
  AnalysisPage* page = host_.current_screen();
  // The height is settled before the menu is asked to open. With no current page the taller
  // unlocked height, 275 dp, is used.
  set_menu_height(page && page->locked() ? MENU_HEIGHT_LOCKED_DP : MENU_HEIGHT_UNLOCKED_DP);
  menu_about_to_open();
  emit open_menu_requested();
}

void DashboardCustomization::menu_about_to_open() {
  // When the flag differs from the page's lock, the setter goes on to lock_dashboard, which finds
  // the page already in that state and returns. Refreshing the button therefore neither relocks
  // the page nor starts the delayed close.
  if (AnalysisPage* page = host_.current_screen()) set_dashboard_locked(page->locked());
}

void DashboardCustomization::menu_state(bool open) {
  menu_open_ = open;
  // A menu closed by hand within the half second after locking leaves a close pending; without
  // this cancel it could shut a menu opened again straight away.
  if (!open && close_menu_event_) close_menu_event_->cancel();
}

void DashboardCustomization::set_dashboard_locked(bool locked) {
  if (locked == dashboard_locked_) return;
  dashboard_locked_ = locked;
  emit dashboard_lockedChanged();
  lock_dashboard(locked);
}

void DashboardCustomization::lock_dashboard(bool locked) {
  AnalysisPage* page = host_.current_screen();
  // This test separates a real change by the user from the refresh before opening; past it the
  // page's state is certain to change.
  if (!page || page->locked() == locked) return;
  set_menu_height(locked ? MENU_HEIGHT_LOCKING_DP : MENU_HEIGHT_UNLOCKING_DP);
  host_._update_locked_state(locked);
  // Unlocking within 0.5 s of locking must stop the pending close, since the menu stays up to
  // offer the edit row. Only locking schedules a new one.
  if (close_menu_event_) close_menu_event_->cancel();
  if (locked) {
    close_menu_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) { emit close_menu_requested(); }),
                                                    LOCK_CLOSE_DELAY);
  }
}

void DashboardCustomization::toggle_lock() {
  if (AnalysisPage* page = host_.current_screen()) host_._update_locked_state(!page->locked());
}

void DashboardCustomization::reset_session() {
  if (LgxApi* api = host_.dashboard_parts().vq_api) api->reset_lap_stats();
  toast(RESET_SESSION_TOAST);
}

void DashboardCustomization::add_gauge() {
  BaseConfigurableAnalysisPage* page = current_page();
  // Only these two page types take a new gauge; on any other page the action does no more than
  // close the menu.
  if (auto* freeform = dynamic_cast<FreeformView*>(page)) {
    freeform->add_new_gauge();
  } else if (auto* flow = dynamic_cast<FlowGaugeView*>(page)) {
    flow->add_new_gauge();
  }
  close_menu();
}

// ------------------------------------------------------------------------------------------ page settings

void DashboardCustomization::edit_dashboard() {
  close_menu();
  BaseConfigurableAnalysisPage* page = current_page();
  if (!page) return;
  // The page is remembered because the dashboard may show another one by the time SAVE arrives.
  settings_page_ = page;
  emit page_settings_requested(QString::fromStdString(page->dash_name()),
                               QString::fromStdString(page->dash_aspect_ratio()));
}

void DashboardCustomization::save_page_settings(const QString& name, const QString& aspect_ratio) {
  // Null if the page was deleted while the dialog was open; then nothing is stored, but the dialog
  // is still told to close.
  if (BaseConfigurableAnalysisPage* page = settings_page_) {
    page->set_dash_name(name.toStdString());
    page->set_dash_aspect_ratio(aspect_ratio.toStdString());
    page->schedule_save_config();
    toast(name, QString::fromLatin1(DashboardHost::PAGE_NOTICE));
  }
  settings_page_ = nullptr;
  emit close_page_settings_requested();
}

// ------------------------------------------------------------------------------------------ removal

void DashboardCustomization::remove_dashboard() {
  close_menu();
  if (host_.pages().size() <= 1) {
    toast(LAST_PAGE_TOAST);
    return;
  }
  // Held weakly, because the answer may come much later. The page count is tested again then too:
  // with two pages at the question and one at the answer, the removal is dropped.
  QPointer<AnalysisPage> page = host_.current_screen();
  if (!page) return;
  confirm(QStringLiteral("Confirm"), QStringLiteral("Remove dashboard page?"), lifeline_.guard([this, page](bool yes) {
    // The page may have gone while the question was open (a refresh of the pages).
    if (!yes || !page || host_.pages().size() <= 1) return;
    host_.remove_page(page);
  }));
}

// ------------------------------------------------------------------------------------------ presets

void DashboardCustomization::add_dashboard_from_preset() {
  close_menu();
  if (presets_) presets_->run_action(QStringLiteral("import"));
}

void DashboardCustomization::manage_presets() {
  close_menu();
  if (presets_) presets_->run_action(QStringLiteral("manage"));
}

void DashboardCustomization::save_preset() {
  close_menu();
  BaseConfigurableAnalysisPage* page = current_page();
  if (!page) return;
  // A preset is saved from a locked page (no green border in its picture).
  if (!page->locked()) host_._update_locked_state(true);
  QPointer<BaseConfigurableAnalysisPage> guarded(page);
  // Saving waits for the next frame so that a page locked just above has had its turn to change
  // first. The page can be deleted in between, hence the weak pointer.
  frame_clock().next_frame(lifeline_.guard([this, guarded](double) {
    if (!guarded || !presets_) return;
    presets_->set_source_widget(guarded.data());
    presets_->save_preset(guarded->get_page_config());
  }));
}

AnalysisPage* DashboardCustomization::add_dashboard(const Json& config) {
  // Null and {} both mean a new, unnamed freeform page, and the factory is then given no
  // configuration at all.
  const bool empty = config.is_null() || (config.is_object() && config.empty());
  // Text that did not parse, a list or a number is no page configuration.
  if (!empty && !config.is_object()) throw std::runtime_error("the preset holds no page configuration");
  std::string dash_type = NEW_PAGE_TYPE;
  std::string dash_name;
  if (!empty) {
    const Json& type = json::get_or_null(config, "dash_type");
    // A configuration that has content but no text under "dash_type" does not fall back to
    // freeform: the type becomes empty and the factory decides.
    dash_type = type.is_string() ? type.get<std::string>() : std::string();
    const Json& name = json::get_or_null(config, "dash_name");
    if (name.is_string()) dash_name = name.get<std::string>();
  }
  BaseConfigurableAnalysisPage* page = AnalysisViewFactory::create_view_for_type(
      dash_type, empty ? std::nullopt : std::optional<Json>(config), qmlEngine(&host_.dashboard_item()));
  // Thrown before the page is wired or added, so a refused type leaves the host's pages untouched.
  if (!page) throw std::runtime_error("unknown dashboard type '" + dash_type + "'");
  page->set_dash_name(dash_name);
  host_.wire_page(page, PAGE_KEY_PREFIX + time_uuid());
  if (!empty) {
    const Json& ratio = json::get_or_null(config, "dash_aspect_ratio");
    // A ratio that is missing or not text leaves the page with the one it already has.
    if (ratio.is_string()) page->set_dash_aspect_ratio(ratio.get<std::string>());
  }
  host_.add_page(page);
  return page;
}

void DashboardCustomization::add_page_guarded(const Json& config) {
  try {
    add_dashboard(config);
  } catch (const std::exception& e) {
    ok_popup(QStringLiteral("Error"), PRESET_ERROR_TEXT + "\n\n" + QString::fromStdString(e.what()));
    // Called while the exception is still being handled, so the handler can get at it through
    // std::current_exception().
    report_exception();
  }
}

void DashboardCustomization::import_system_preset(long long preset_id) {
  PresetManager* manager = host_.dashboard_parts().preset_manager;
  // A missing manager and an unknown id end alike: a log line, no popup and no page.
  const auto preset = manager ? manager->get_preset_by_id(preset_id) : std::nullopt;
  if (!preset) {
    vlog::warning("DashboardView: no preset {} in the catalogue", preset_id);
    return;
  }
  add_page_guarded(preset->mapping);
}

void DashboardCustomization::import_shared_preset(const Json& preset_data) { add_page_guarded(preset_data); }

void DashboardCustomization::dialog_opened(const QString& action, QObject* content) {
  // The content is held weakly, so its name stays listed until dialog_closed is called, even if
  // the content object is deleted earlier. Both calls must use the same action to reach the same
  // entry.
  active_dialogs_.insert(dialog_names().value(action, action), content);
}

void DashboardCustomization::dialog_closed(const QString& action) {
  active_dialogs_.remove(dialog_names().value(action, action));
  if (presets_) presets_->release_views();
}

void DashboardCustomization::on_vantri(std::shared_ptr<vantri::VantriAPI> vantri) {
  // The button hands it on to the content of every open preset dialog.
  if (presets_) presets_->set_vantri(std::move(vantri));
}

// ------------------------------------------------------------------------------------------ preferences

void DashboardCustomization::open_preferences() {
  // The menu's "More Settings" hands over to the dialog.
  close_menu();
  // One dialog at a time: a second request only closes the menu.
  if (preferences_) return;
  const DashboardParts& parts = host_.dashboard_parts();
  auto* prefs = new DashboardPreferences(parts.vq_api, parts.settings, parts.track_manager, gps_position(),
                                         host_.cached_channel_metas(), current_platform(), this);
  QQmlEngine::setObjectOwnership(prefs, QQmlEngine::CppOwnership);
  connect(prefs, &DashboardPreferences::on_track_selected, this, &DashboardCustomization::on_track_selected);
  // The model is published before the look is asked to show the dialog, so the look finds it in
  // the property.
  preferences_ = prefs;
  emit preferencesChanged();
  QCoreApplication::instance()->installEventFilter(this);
  restart_idle();
  emit preferences_requested();
}

void DashboardCustomization::restart_idle() {
  // Replaces the running timer, so there is one deadline at a time: a key press 25 s after opening
  // moves the close from 30 s to 55 s.
  if (idle_event_) idle_event_->cancel();
  idle_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) { idle_ran_out(); }),
                                            _POPUP_DISMISS_TIMEOUT_LONG);
}

void DashboardCustomization::idle_ran_out() {
  // A rule half made in an editor opened over the dialog would go with the models it edits.
  if (PopupScope::covered(preferences_dialog_)) {
    // Waits another full 30 s instead of watching for the covering popup to go. If it is still
    // covered at 30 s, the next check comes at 60 s unless a press restarts the time sooner.
    restart_idle();
  } else {
    close_preferences();
  }
}

void DashboardCustomization::preferences_activity() {
  if (preferences_) restart_idle();
}

bool DashboardCustomization::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    // Typing counts: a half-typed value must not be applied by the time-out.
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
      preferences_activity();
      break;
    default:
      break;
  }
  // The event is passed on, so watching for activity does not take presses away from the controls.
  // Qt may deliver one press to several objects; each pass merely restarts the timer.
  return QObject::eventFilter(watched, event);
}

void DashboardCustomization::close_preferences() {
  if (!preferences_) return;
  if (idle_event_) idle_event_->cancel();
  QCoreApplication::instance()->removeEventFilter(this);
  DashboardPreferences* prefs = preferences_;
  // Cleared before the host and the look are told, so a call back into this method from either
  // returns at the first line. The local pointer keeps the model reachable for the deletion below.
  preferences_ = nullptr;
  preferences_dialog_ = nullptr;
  host_.preferences_changed();
  emit close_preferences_requested();
  emit preferencesChanged();
  // Deleted from the event loop, because the call may come from the dialog that is still using the
  // model.
  prefs->deleteLater();
}

void DashboardCustomization::on_track_selected(const TrackMap& track_map) {
  TrackConfig& track_cfg = host_.track_setup_config_made().trackConfig;
  track_cfg.track.import_trackmap(track_map);
  // Marked before the hand-over, because the host receives this same configuration object and must
  // see it complete.
  track_cfg.stale = true;
  host_._set_vq_track(track_cfg, track_map);
}

}  // namespace velquist
