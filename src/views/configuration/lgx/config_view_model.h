#pragma once
// The configuration screen's logic (ConfigView.qml draws it): the two fixed tabs, one tab per
// configuration area the connected logger supports (built when first shown), the Write button's state,
// and the four operations Read, Write, Open and Save with the configuration file.
//
// Read and Write are events the application turns into the link's configuration read and write (a few
// tabs send commands of their own: see the folder's README); the application feeds the screen on_config_updated after a read
// (and on_config_read_failed after a failed one) and on_config_written after a write. Every tab edits
// its section of the one shared LgxConfig in place; a tab's on_config_modified makes writeStale true.
// GUI thread only: load and save post themselves there when a chooser answers elsewhere.
#include "config/lgxconfig.h"
#include "util/file_chooser.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/threadutil.h"
#include "util/json.h"
#include "views/configuration/base_config_view.h"
#include "views/configuration/lgx/config_tabs.h"
#include "views/configuration/lgx/config_view_ui.h"
#include "views/configuration/lgx/fixed_config_views.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquist {

// One tab of the panel: its title and, once built, its view.
class ConfigTab : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool fixed READ fixed CONSTANT)
  // The tab's model (null until the tab is built) and the QML file that draws it.
  Q_PROPERTY(QObject* content READ content NOTIFY content_changed)
  Q_PROPERTY(QString view_url READ view_url NOTIFY content_changed)

 public:
  using Builder = std::function<std::unique_ptr<BaseConfigView>()>;

  // A capability-dependent tab, built by `builder` when first shown.
  ConfigTab(QString title, Builder builder, QObject* parent = nullptr);
  // A fixed tab whose content exists from the start (not owned).
  ConfigTab(QString title, QObject* fixed_content, QString view_qml, QObject* parent = nullptr);
  ~ConfigTab() override;

  QString title() const { return title_; }
  bool fixed() const { return fixed_; }
  QObject* content() const { return fixed_ ? fixed_content_.data() : view_.get(); }
  QString view_url() const;
  // The built view of a capability-dependent tab, or null.
  BaseConfigView* view() const { return view_.get(); }
  const Builder& builder() const { return builder_; }
  bool build_scheduled() const { return build_event_ != nullptr; }

  void set_build_event(ClockEventPtr event) { build_event_ = std::move(event); }
  void set_view(std::unique_ptr<BaseConfigView> view);
  // Cancels a pending build.
  void cancel_build();

 signals:
  void content_changed();

 private:
  QString title_;
  bool fixed_;
  Builder builder_;
  QPointer<QObject> fixed_content_;
  QString fixed_view_qml_;
  std::unique_ptr<BaseConfigView> view_;
  ClockEventPtr build_event_;
};

// The tabs as the panel lists them, one row each ("tab": the ConfigTab). Rows are inserted and removed
// where the list changes, so the panel keeps the buttons and views of the tabs that stay: a fixed tab's
// view is a whole form, and the logger's tabs come after the fixed ones once a configuration is read.
class ConfigTabModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const std::vector<ConfigTab*>& tabs() const { return tabs_; }
  // Adds the tabs after the last one, as one change.
  void append(const std::vector<ConfigTab*>& tabs);
  // Takes out the tabs `drop` is true for, each run of neighbours as one change; returns them.
  std::vector<ConfigTab*> remove_if(const std::function<bool(ConfigTab*)>& drop);

 private:
  std::vector<ConfigTab*> tabs_;  // not owned
};

class ConfigViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The tabs as a plain list, and as the list the panel draws.
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabs_changed)
  Q_PROPERTY(velquist::ConfigTabModel* tab_model READ tab_model CONSTANT)
  Q_PROPERTY(int current_index READ current_index NOTIFY current_index_changed)
  // False until the capability-dependent tabs have been created.
  Q_PROPERTY(bool loaded READ loaded NOTIFY loaded_changed)
  // True while the configuration has changes not yet written to the logger.
  Q_PROPERTY(bool writeStale READ writeStale NOTIFY writeStale_changed)
  Q_PROPERTY(bool button_bar_shown READ button_bar_shown NOTIFY button_bar_shown_changed)
  // A number field of a logger's tab holding back what it shows, named with its tab ("Automatic Control,
  // Start threshold: unclear: write 1000 or 1,0"); empty while none does. Write and Save wait on it.
  Q_PROPERTY(QString fields_held READ fields_held NOTIFY fields_held_changed)
  Q_PROPERTY(velquist::IntroConfig* intro READ intro CONSTANT)
  Q_PROPERTY(velquist::PreferencesConfigView* preferences READ preferences NOTIFY initialized)

 public:
  static constexpr double TAB_BUILD_DELAY = 0.25;  // s from a tab's first showing to its build
  static constexpr const char* WRITE_HELP = "vq_write_config";
  static constexpr const char* SUB_FOLDER = "app configs";

  explicit ConfigViewModel(QObject* parent = nullptr);
  ~ConfigViewModel() override;

  // The screen's construction with the application's objects: remembers the logger's serial number,
  // adds the "Setup" and "App Preferences" tabs. Call once.
  void init(ConfigViewContext context, std::unique_ptr<ConfigViewUi> ui);

  // ---- from the application ----
  // A configuration was read (or opened: force_reload). Always the one shared configuration.
  void on_config_updated(LgxConfig& config, bool force_reload = false);
  // A write ended: the configuration is as the client left it (what it sent no longer stale, a cut write's
  // capabilities those of the logger, whose tabs are then built again); what is still stale keeps the Write
  // button.
  void on_config_written(LgxConfig& config);
  // A read started here failed: the Write button follows the configuration's stale flags again.
  void on_config_read_failed();
  // The track catalogue changed, or another one is given: every built tab is told.
  void on_tracks_updated(TrackManager* track_manager);
  // Accepted and ignored.
  void on_channels_updated(RuntimeChannels* /*runtime_channels*/) {}
  // The cloud facade (none while nobody is logged in); copied into every built tab on the next frame.
  void set_vantri(std::shared_ptr<vantri::VantriAPI> vantri);

  // ---- the operations (buttons of the bar and of the Setup tab) ----
  // Write and Save (from any button) wait while a number field of a logger's tab holds back what it shows
  // (fields_held): nothing is written, and a message names the field.
  Q_INVOKABLE void readConfig();
  Q_INVOKABLE void writeConfig();
  Q_INVOKABLE void openConfig();
  Q_INVOKABLE void saveConfig();
  // The chooser's answers; the first path is used. An opened file is read and checked whole on a worker
  // thread behind a progress dialog, and applied on the GUI thread only when all of it reads: its own sections
  // (config_file_configuration), the others left as they are.
  void load(const QStringList& selection);
  void save(const QStringList& selection, bool confirm_overwrite_displayed = false);

  // ---- the panel ----
  void init_screen();
  Q_INVOKABLE void on_tab_switch(int index);
  // The screen became visible.
  Q_INVOKABLE void on_enter();
  // A tab changed the configuration.
  void on_config_modified();
  // What the number fields of a tab hold back now (HeldRefusals over its view); empty: nothing.
  Q_INVOKABLE void set_tab_fields_held(const QString& title, const QString& held);

  // End-to-end tests drive the screen through lines: "read", "write", "tabs", "tab <title>",
  // "open <path>", "save <path>", "edit <section> <index> rate <Hz>".
  void run_test_command(const QString& line);

  // ---- state ----
  QVariantList tabs() const;
  const std::vector<ConfigTab*>& tab_list() const { return tab_model_->tabs(); }
  ConfigTabModel* tab_model() const { return tab_model_; }
  ConfigTab* tab(const QString& title) const;
  QStringList tab_titles() const;
  // The built capability-dependent views, in tab order.
  std::vector<BaseConfigView*> config_views() const;
  int current_index() const { return current_index_; }
  bool loaded() const { return loaded_; }
  bool writeStale() const { return writeStale_; }
  bool button_bar_shown() const { return button_bar_shown_; }
  QString fields_held() const { return fields_held_; }
  IntroConfig* intro() const { return intro_; }
  PreferencesConfigView* preferences() const { return preferences_; }
  const std::string& serial() const { return serial_; }
  TrackManager* track_manager() const { return context_.track_manager; }
  const ConfigViewContext& context() const { return context_; }

 signals:
  // What the application binds.
  void on_read_config();
  void on_write_config();
  // A configuration file was opened and applied to the shared configuration.
  void on_load_config();
  void on_show_main_view(const QString& screen_name);
  void on_login_request();
  void on_pref_change(const QString& section, const QString& option, const QString& value);

  void tabs_changed();
  void current_index_changed();
  void loaded_changed();
  void writeStale_changed();
  void button_bar_shown_changed();
  void fields_held_changed();
  void initialized();

 private:
  void set_writeStale(bool stale);
  // Whether `what` (Write, Save) waits on a field, saying so.
  bool fields_wait(const QString& what);
  void set_loaded(bool loaded);
  void set_button_bar_shown(bool shown);
  void remove_config_tabs();
  void build_tab(ConfigTab* tab);
  void update_config_views(LgxConfig& config);
  void update_tracks();
  std::string pref(const std::string& option, const std::string& def) const;
  void set_pref(const std::string& option, const std::string& value);
  std::string config_file_dir() const;
  void save_to(const QString& chosen, bool confirm_overwrite_displayed);
  void write_file(const QString& path);
  void finish_load();
  void load_error(const std::string& error);
  void apply_loaded(int reading, const std::shared_ptr<const Json>& doc, const std::string& error);
  bool mobile() const;

  ConfigViewContext context_;
  std::unique_ptr<ConfigViewUi> ui_;
  IntroConfig* intro_;
  PreferencesConfigView* preferences_ = nullptr;
  ConfigTabModel* tab_model_;  // its tabs are children of this object
  int current_index_ = 0;
  // While the list changes or is handed to the panel: the panel's own moves of its current tab are not
  // the user's choice.
  bool relisting_ = false;
  bool loaded_ = false;
  bool writeStale_ = false;
  bool button_bar_shown_ = false;
  QHash<QString, QString> tab_fields_held_;
  QString fields_held_;
  std::string serial_;
  std::string tabs_capabilities_;  // the capabilities the tab list was built for, in wire form
  ClockEventPtr vantri_event_;
  std::unique_ptr<BaseChannelView> test_editor_;
  // An opened file being read and checked: the newest read (an older one's result is dropped) and its
  // progress dialog.
  int file_reading_ = 0;
  std::unique_ptr<UiProgress> file_progress_;
  Lifeline lifeline_;
  WorkerThreads workers_;  // last: joined before the members its results reach are gone
};

}  // namespace velquist
