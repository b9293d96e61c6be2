#pragma once
// What the user does to the live dashboard beyond watching it: the menu behind the gear (session reset;
// pages added from presets, saved as presets and the presets managed; the page lock; and, while the page
// is unlocked, a gauge added, the page's name and aspect ratio edited, the page removed), the lock toggle
// and the dashboard preferences dialog (DashboardPreferences), which closes itself after 30 s without a
// touch or a key press, exactly as its CLOSE button does. That time is for the dialog left alone: it does
// not run out while a dialog or menu opened over it (a rule editor, "Select Action") is up, whose work
// lives in the preferences' models.
//
// The dashboard view owns one and is its host (dashboard_host.h); DashboardCustomizationLayer.qml draws the
// menu and the dialogs and calls back here. Dialogs the logic asks for (confirmation, error) go through replaceable functions, so tests
// answer them without a display. GUI thread only.
#include "racecalc/geo/geo_point.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/json.h"
#include "views/dashboard/dashboard_preferences.h"
#include "widgets/presets/presets_button.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquist {

class AnalysisPage;
class BaseConfigurableAnalysisPage;
class DashboardHost;
class DashboardPreferences;
class PresetManager;
class PresetsButton;
class TrackMap;
namespace vantri {
class VantriAPI;
struct VantriPreset;
}  // namespace vantri

class DashboardCustomization : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the dashboard")
  // The menu's lock button; the edit row shows while it is off. Before every opening it takes the
  // current page's lock.
  Q_PROPERTY(bool dashboard_locked READ dashboard_locked WRITE set_dashboard_locked NOTIFY dashboard_lockedChanged)
  // The menu's forced height in pixels.
  Q_PROPERTY(double menu_height READ menu_height NOTIFY menu_heightChanged)
  // The preset dialogs' model ("vq_dash" presets).
  Q_PROPERTY(velquist::PresetsButton* presets READ presets NOTIFY presetsChanged)
  // The open preferences dialog's content model, or null.
  Q_PROPERTY(velquist::DashboardPreferences* preferences READ preferences NOTIFY preferencesChanged)

 public:
  static constexpr double MENU_HEIGHT_LOCKED_DP = 195;
  static constexpr double MENU_HEIGHT_UNLOCKED_DP = 275;
  static constexpr double MENU_HEIGHT_LOCKING_DP = 205;
  static constexpr double MENU_HEIGHT_UNLOCKING_DP = 285;
  static constexpr double LOCK_CLOSE_DELAY = 0.5;
  static constexpr double _POPUP_DISMISS_TIMEOUT_LONG = 30.0;
  static constexpr const char* NEW_PAGE_TYPE = "freeform";
  static constexpr const char* PAGE_KEY_PREFIX = "dashboard_";
  static inline const QString RESET_SESSION_TOAST = QStringLiteral("Reset Session");
  static inline const QString LAST_PAGE_TOAST = QStringLiteral("Cannot remove: you need at least one dashboard");
  static inline const QString PRESET_ERROR_TEXT = QStringLiteral("There was an error loading the preset:");

  explicit DashboardCustomization(DashboardHost& host);
  ~DashboardCustomization() override;
  // The dashboard's init: the preset dialogs' model over the catalogue.
  void init(PresetManager* preset_manager);

  // ---- what the application or a test may replace ----
  // Asks a yes/no question (the window's confirmation dialog by default).
  std::function<void(const QString& title, const QString& question, std::function<void(bool)> answer)> confirm;
  // Shows a message with an OK button (the window's dialog by default).
  std::function<void(const QString& title, const QString& message)> ok_popup;
  // Called inside the catch block of a failure to load a preset: the application's crash handler.
  std::function<void()> report_exception;
  // The GPS position of the latest logger status, if any.
  std::function<std::optional<GeoPoint>()> gps_position;

  bool dashboard_locked() const { return dashboard_locked_; }
  void set_dashboard_locked(bool locked);
  double menu_height() const { return menu_height_; }
  PresetsButton* presets() const { return presets_; }
  DashboardPreferences* preferences() const { return preferences_; }
  bool menu_open() const { return menu_open_; }
  bool preferences_open() const { return preferences_ != nullptr; }
  // Names of the open preset dialogs: "preset_browse", "preset_save", "preset_manage".
  QStringList active_dialogs() const { return active_dialogs_.keys(); }

  // ---- the gear, the lock and the menu ----
  // The gear: the menu with the height of the current page's lock.
  Q_INVOKABLE void customize_dashboard();
  Q_INVOKABLE void toggle_lock();
  // The menu's pre-open event and its open and closed states, from the look.
  Q_INVOKABLE void menu_about_to_open();
  Q_INVOKABLE void menu_state(bool open);
  // The menu's lock: nothing when the page's lock is already that (the pre-open refresh).
  void lock_dashboard(bool locked);
  Q_INVOKABLE void reset_session();
  Q_INVOKABLE void add_dashboard_from_preset();
  Q_INVOKABLE void save_preset();
  Q_INVOKABLE void manage_presets();
  Q_INVOKABLE void add_gauge();
  Q_INVOKABLE void edit_dashboard();
  // "SAVE" of the page settings dialog, for the page it was opened on.
  Q_INVOKABLE void save_page_settings(const QString& name, const QString& aspect_ratio);
  Q_INVOKABLE void remove_dashboard();

  // ---- pages ----
  // A new page from a page configuration (an empty one: an empty freeform page), joined to the
  // dashboard and shown. Throws std::runtime_error when no page can be made of it.
  AnalysisPage* add_dashboard(const Json& config);
  // The import dialog's choices.
  void import_system_preset(long long preset_id);
  void import_shared_preset(const Json& preset_data);
  // A preset dialog opened or closed (names as in active_dialogs()); the look tells.
  Q_INVOKABLE void dialog_opened(const QString& action, QObject* content);
  Q_INVOKABLE void dialog_closed(const QString& action);
  // The cloud client changed (log-in, log-out): open preset dialogs get it.
  void on_vantri(std::shared_ptr<vantri::VantriAPI> vantri);

  // ---- the preferences dialog ----
  Q_INVOKABLE void open_preferences();
  // CLOSE, the idle time-out and any other closing: applies the changes and dismisses. Safe to repeat.
  Q_INVOKABLE void close_preferences();
  // A touch or key press while the dialog is open: the idle time starts again.
  Q_INVOKABLE void preferences_activity();
  // The look's dialog that shows the preferences, once it is shown: what is opened over it holds the
  // idle close.
  Q_INVOKABLE void preferences_shown(QObject* dialog) { preferences_dialog_ = dialog; }

 signals:
  void dashboard_lockedChanged();
  void menu_heightChanged();
  void preferencesChanged();
  void presetsChanged();
  // For the look.
  void open_menu_requested();
  void close_menu_requested();
  void page_settings_requested(const QString& name, const QString& aspect_ratio);
  void close_page_settings_requested();
  void preferences_requested();
  void close_preferences_requested();

 protected:
  // Key presses and touches anywhere while the preferences dialog is open.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BaseConfigurableAnalysisPage* current_page() const;
  void set_menu_height(double dp_height);
  void close_menu();
  void add_page_guarded(const Json& config);
  void on_track_selected(const TrackMap& track_map);
  void restart_idle();
  void idle_ran_out();

  DashboardHost& host_;
  PresetsButton* presets_ = nullptr;
  bool dashboard_locked_ = true;
  double menu_height_ = 0;
  bool menu_open_ = false;
  ClockEventPtr close_menu_event_;
  QPointer<BaseConfigurableAnalysisPage> settings_page_;
  QMap<QString, QPointer<QObject>> active_dialogs_;
  QPointer<DashboardPreferences> preferences_;
  QPointer<QObject> preferences_dialog_;
  ClockEventPtr idle_event_;
  Lifeline lifeline_;
};

}  // namespace velquist
