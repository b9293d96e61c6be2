#pragma once
// The analysis screen ("analysis"): a carousel of gauge pages restored from the "analysis" preference
// section, the gear and lock button, the arrows, the lap playback bar and the laps fly-in with the
// session list. Its logic is AnalysisScreenModel's; this item builds the pages in its engine, adapts them
// to the model and draws (AnalysisView.qml). The application calls setup() once after building it; the
// screen enters when it becomes visible and leaves when hidden. GUI thread only.
#include "analysis/analysis_screen_model.h"
#include "uix/window_pointer.h"
#include "util/colorsequence.h"
#include "views/analysis/analysis_page.h"
#include "views/analysis/analysiscarousel.h"
#include "views/analysis/data_playback_control.h"
#include "widgets/presets/presets_button.h"
#include "views/sessions/recalculate_laps_view.h"
#include "views/sessions/session_editor_view.h"
#include "views/sessions/session_list_view.h"
#include "views/sessions/session_manager.h"
#include "datastore/datastore.h"
#include "util/json.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace velquist {

class AnalysisDatastore;
class BaseConfigurableAnalysisPage;
class CachingAnalysisDatastore;
class SystemSettings;
class TrackManager;
class PresetManager;
namespace vantri {
class VantriAPI;
}

class AnalysisView : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(AnalysisViewBase)
  // Set by the look.
  Q_PROPERTY(velquist::AnalysisCarousel* carousel MEMBER carousel_ NOTIFY partsChanged)
  Q_PROPERTY(velquist::DataPlaybackControl* playback MEMBER playback_ NOTIFY partsChanged)
  Q_PROPERTY(QQuickItem* flyin MEMBER flyin_ NOTIFY partsChanged)
  Q_PROPERTY(QQuickItem* lock_combo MEMBER lock_combo_ NOTIFY partsChanged)
  Q_PROPERTY(velquist::SessionListView* session_list READ session_list NOTIFY setupChanged)
  Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
  // The customisation menu (gear): its height in dp and the lock state its panel shows.
  Q_PROPERTY(double menu_height READ menu_height NOTIFY menuChanged)
  Q_PROPERTY(bool menu_locked READ menu_locked NOTIFY menuChanged)
  // The page presets' dialogs (mapping type "vq_analysis"); null until the preset catalogue is set.
  Q_PROPERTY(velquist::PresetsButton* presets READ presets NOTIFY setupChanged)

 public:
  static inline const std::string NAME = "analysis";

  explicit AnalysisView(QQuickItem* parent = nullptr);
  ~AnalysisView() override;

  // Hands in the application's services; the screen starts at its first layout. A session recording goes
  // on while the screen is shown.
  void setup(CachingAnalysisDatastore* datastore, SystemSettings* settings, TrackManager* track_manager);

  AnalysisScreenModel* model() const { return model_.get(); }
  SessionListView* session_list() const { return session_list_view_; }
  DataPlaybackControl* playback() const { return playback_; }
  AnalysisCarousel* carousel() const { return carousel_; }
  const AnalysisPageCollection& pages() const { return collection_; }
  // The carousel's current page.
  BaseConfigurableAnalysisPage* current_screen() const;
  bool locked() const { return locked_; }

  Q_INVOKABLE void previous_page();
  Q_INVOKABLE void next_page();
  Q_INVOKABLE void toggle_lock();
  // Screen hooks; visibility changes call them too.
  Q_INVOKABLE void on_pre_enter();
  Q_INVOKABLE void on_enter();
  Q_INVOKABLE void on_leave();
  // While hidden, after setup: build the pages, then the first page's gauges, ahead of the first showing,
  // so that it waits less, each on a turn of its own. They read nothing of the session store and store
  // nothing; the first showing restores the pages as ever (taking these).
  void prepare_pages();
  void prepare_first_page();
  // The track catalogue changed: pages stay on it.
  void on_tracks_updated(TrackManager* track_manager);

  // ---- the customisation menu (analysis_view_menu.cpp) ----
  static constexpr double MENU_HEIGHT_LOCKED = 155;
  static constexpr double MENU_HEIGHT_UNLOCKED = 225;
  static constexpr double MENU_HEIGHT_LOCKED_TOGGLED = 165;
  static constexpr double MENU_HEIGHT_UNLOCKED_TOGGLED = 235;
  static constexpr double MENU_CLOSE_DELAY = 0.5;
  static inline const QString LAST_PAGE_TOAST = QStringLiteral("Cannot remove: you need at least one analysis page");
  static inline const QString STORE_NOT_OPEN_TOAST = QStringLiteral("Please wait, datastore initializing");
  // What an import that ended brought: "Session practice.log imported: 3 laps".
  static QString imported_notice(const Session& session);

  void set_preset_manager(PresetManager* manager);
  // The cloud facade (null while logged out); handed to the open preset dialogs too.
  void set_vantri(std::shared_ptr<vantri::VantriAPI> vantri);
  PresetsButton* presets() const { return presets_; }
  double menu_height() const { return menu_height_; }
  bool menu_locked() const { return menu_locked_; }
  // Before each opening: the height and the panel's state follow the current page's lock.
  Q_INVOKABLE void prepare_menu();
  // The panel's "Locked" / "Unlocked" button.
  Q_INVOKABLE void menu_toggle_lock();
  // "Add gauge", "Settings", "Remove", "Add", "Save", "Manage".
  Q_INVOKABLE void menu_add_gauge();
  Q_INVOKABLE void menu_page_settings();
  Q_INVOKABLE void menu_remove_page();
  Q_INVOKABLE void menu_import_preset();
  Q_INVOKABLE void menu_save_preset();
  Q_INVOKABLE void menu_manage_presets();
  // The removal's confirmation answered OK.
  Q_INVOKABLE void remove_current_page();
  // The page settings dialog: what it shows ({name, aspect_ratio}) and its SAVE.
  Q_INVOKABLE QVariantMap page_settings() const;
  Q_INVOKABLE void save_page_settings(const QString& name, const QString& aspect_ratio);
  // A page from a preset of the catalogue or from a shared preset's data; a failure shows the "Error"
  // dialog (preset_error) and is logged. Returns whether a page was added.
  bool import_system_preset(long long preset_id);
  bool import_preset_data(const Json& preset_data);

  // ---- session dialogs (analysis_view_sessions.cpp) ----
  // The session manager on "Sessions", or on "Import Logs" for the action "import".
  Q_INVOKABLE void open_session_manager(const QString& action = QString());
  AddStreamView* session_manager() const { return session_manager_; }
  // The edit dialog for a session; the requester hears of the new name after SAVE.
  void open_edit_session(const Session& session);
  SessionEditorView* session_editor() const { return session_editor_; }
  // SAVE of the edit dialog: false (nothing happens) while the name is empty.
  Q_INVOKABLE bool save_session_edit();
  Q_INVOKABLE void cancel_session_edit();
  void open_recalculate_laps(const Session& session);
  RecalculateLapsView* recalculate_view() const { return recalculate_view_; }
  // RECALCULATE of its dialog; false when the view refused (no track).
  Q_INVOKABLE bool start_recalculation();
  // The recalculation dialog closed by any button.
  Q_INVOKABLE void close_recalculation();
  // A session added to the analysis: listed, and a lap suggested when none is selected.
  void add_session(const Session& session);
  // The export of a session, set by the application: open_export_chooser shows the chooser "Choose a
  // location to export" (upload or save on this device; its local choice calls the given callback);
  // export_session is the local export. Without a chooser the session manager's export goes straight
  // to the local export.
  std::function<void(const Session&, std::function<void()> export_local)> open_export_chooser;
  std::function<void(const Session&)> export_session;
  // Set by the application: the store's failure to open was told already (AnalysisScreenModel::Host).
  std::function<bool()> store_failure_told;
  // The application's export chooser (an ExportSessionManager) shown as "Choose a location to export", and
  // closed. The chooser's content stays once made: the local export's dialogs outlive the chooser.
  void show_export_chooser(QObject* manager) { emit export_chooser_opened(manager); }
  void close_export_chooser() { emit export_chooser_close_requested(); }
  // The local export's dialogs have a host (the chooser's content), made when not there yet.
  void host_local_export(QObject* manager) { emit export_host_requested(manager); }
  // The session manager's dialog closed: its content goes.
  Q_INVOKABLE void session_manager_closed();

 signals:
  void partsChanged();
  void setupChanged();
  void lockedChanged();
  void toast(const QString& text);
  // The look shows the bubble pointing at the screen.
  void show_help(const QString& key);
  // The gear (customisation menu) and the (+) button (session manager): answered by their dialogs.
  void open_preferences();
  // The menu closes (at once, or 0.5 s after locking from it).
  void close_menu_requested();
  void confirm_remove_page_requested();
  void page_settings_requested();
  // "import", "save" or "manage": the view opens that preset dialog with the presets model's content.
  void preset_dialog_requested(const QString& action);
  void preset_error(const QString& title, const QString& text);
  void on_login_request();
  // The session manager's dialog: open with this content, remove its buttons, close.
  void session_manager_opened(velquist::AddStreamView* manager);
  void session_manager_buttons_removed();
  void session_manager_close_requested();
  // The edit dialog: open, buttons removed while saving, given back after a failed transcoding, closed.
  void edit_session_opened(velquist::SessionEditorView* editor);
  void edit_session_buttons_removed();
  void edit_session_buttons_restored();
  void edit_session_close_requested();
  // The recalculation dialog: open, its buttons ("recalculate", "close" or "ok"), closed.
  void recalculate_opened(velquist::RecalculateLapsView* view);
  void recalculate_buttons(const QString& state);
  void recalculate_close_requested();
  // The export chooser: open with the manager as its content's, closed; its content made without opening.
  void export_chooser_opened(QObject* manager);
  void export_chooser_close_requested();
  void export_host_requested(QObject* manager);
  void menuChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  class PageAdapter;
  std::unique_ptr<AnalysisScreenPage> create_page(const AnalysisPageSpec& spec);
  void on_pointer(QPointF scene_pos);
  void set_locked_badge(bool locked);
  void set_menu(double height, bool locked);
  // Adds a page from a preset's page configuration; false after showing the error.
  bool add_page_from_preset(const Json& config);
  void on_edit_saved();
  void wire_dialogs();

  QPointer<AnalysisCarousel> carousel_;
  QPointer<DataPlaybackControl> playback_;
  QPointer<QQuickItem> flyin_;
  QPointer<QQuickItem> lock_combo_;
  CachingAnalysisDatastore* datastore_ = nullptr;
  SystemSettings* settings_ = nullptr;
  TrackManager* track_manager_ = nullptr;
  std::shared_ptr<ColorSequence> color_sequence_ = std::make_shared<ColorSequence>();
  std::unique_ptr<AnalysisDatastore> video_wrapper_;
  AnalysisPageCollection collection_;
  std::unique_ptr<AnalysisScreenModel> model_;
  SessionListView* session_list_view_ = nullptr;
  std::unique_ptr<WindowPointer::Subscription> pointer_;
  bool laid_out_ = false;
  bool entered_ = false;
  bool locked_ = false;
  // The menu and the dialogs.
  double menu_height_ = MENU_HEIGHT_LOCKED;
  bool menu_locked_ = true;
  PresetManager* preset_manager_ = nullptr;
  std::shared_ptr<vantri::VantriAPI> vantri_;
  PresetsButton* presets_ = nullptr;
  QPointer<AddStreamView> session_manager_;
  QPointer<SessionEditorView> session_editor_;
  // Who asked for the edit: the session manager (reloads its list) or the laps fly-in.
  QPointer<AddStreamView> edit_requester_;
  std::optional<Session> edited_session_;
  QPointer<RecalculateLapsView> recalculate_view_;
  std::optional<Session> recalculated_session_;
  bool recalculated_ok_ = false;
  ClockEventPtr menu_close_;
  ListenerHandle sessions_loaded_listener_ = 0;
  ListenerHandle edit_listener_ = 0;
  Lifeline life_;
};

}  // namespace velquist
