#include "views/configuration/lgx/config_view_model.h"

#include "settings/system_settings.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "util/platform_storage.h"
#include "util/utils.h"
#include "views/configuration/lgx/config_file.h"

#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <filesystem>

namespace velquist {

namespace {

constexpr const char* kConfigPrefs = "preferences";
const QString kConfigQmlBase = QStringLiteral("qrc:/qt/qml/Velquist/src/");

FileFilters lgx_filters() { return {FileFilter::pattern(QStringLiteral("*.lgx"))}; }

const char* truth(bool value) { return value ? "True" : "False"; }

}  // namespace

// ------------------------------------------------------------------------------------------ ConfigTab

ConfigTab::ConfigTab(QString title, Builder builder, QObject* parent)
    : QObject(parent), title_(std::move(title)), fixed_(false), builder_(std::move(builder)) {}

ConfigTab::ConfigTab(QString title, QObject* fixed_content, QString view_qml, QObject* parent)
    : QObject(parent),
      title_(std::move(title)),
      fixed_(true),
      fixed_content_(fixed_content),
      fixed_view_qml_(std::move(view_qml)) {}

ConfigTab::~ConfigTab() { cancel_build(); }

QString ConfigTab::view_url() const {
  if (fixed_) return kConfigQmlBase + fixed_view_qml_;
  return view_ ? kConfigQmlBase + view_->view_qml() : QString();
}

void ConfigTab::set_view(std::unique_ptr<BaseConfigView> view) {
  build_event_.reset();
  view_ = std::move(view);
  emit content_changed();
}

void ConfigTab::cancel_build() {
  if (build_event_) build_event_->cancel();
  build_event_.reset();
}

// ------------------------------------------------------------------------------------------ ConfigTabModel

int ConfigTabModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(tabs_.size());
}

QVariant ConfigTabModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::UserRole || !index.isValid() || index.row() >= rowCount()) return {};
  return QVariant::fromValue(tabs_[static_cast<std::size_t>(index.row())]);
}

QHash<int, QByteArray> ConfigTabModel::roleNames() const { return {{Qt::UserRole, QByteArrayLiteral("tab")}}; }

void ConfigTabModel::append(const std::vector<ConfigTab*>& tabs) {
  if (tabs.empty()) return;
  const int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(tabs.size()) - 1);
  tabs_.insert(tabs_.end(), tabs.begin(), tabs.end());
  endInsertRows();
}

std::vector<ConfigTab*> ConfigTabModel::remove_if(const std::function<bool(ConfigTab*)>& drop) {
  std::vector<bool> dropped;
  for (ConfigTab* t : tabs_) dropped.push_back(drop(t));
  std::vector<ConfigTab*> removed;
  // From the end, so the rows before a run keep their numbers.
  for (int end = rowCount(); end > 0;) {
    if (!dropped[static_cast<std::size_t>(end - 1)]) {
      --end;
      continue;
    }
    int first = end - 1;
    while (first > 0 && dropped[static_cast<std::size_t>(first - 1)]) --first;
    beginRemoveRows({}, first, end - 1);
    removed.insert(removed.begin(), tabs_.begin() + first, tabs_.begin() + end);
    tabs_.erase(tabs_.begin() + first, tabs_.begin() + end);
    endRemoveRows();
    end = first;
  }
  return removed;
}

// ------------------------------------------------------------------------------------------ construction

ConfigViewModel::ConfigViewModel(QObject* parent)
    : QObject(parent), intro_(new IntroConfig(this)), tab_model_(new ConfigTabModel(this)) {}

ConfigViewModel::~ConfigViewModel() {
  lifeline_.cut();
  workers_.join_all();
  if (vantri_event_) vantri_event_->cancel();
  for (ConfigTab* t : tab_list()) t->cancel_build();
}

void ConfigViewModel::init(ConfigViewContext context, std::unique_ptr<ConfigViewUi> ui) {
  context_ = std::move(context);
  ui_ = std::move(ui);
  context_.ui = ui_.get();
  if (context_.vq_config) serial_ = context_.vq_config->versionConfig.serial;

  connect(intro_, &IntroConfig::on_read_config, this, &ConfigViewModel::readConfig);
  connect(intro_, &IntroConfig::on_write_config, this, &ConfigViewModel::writeConfig);
  connect(intro_, &IntroConfig::on_open_config, this, &ConfigViewModel::openConfig);
  connect(intro_, &IntroConfig::on_save_config, this, &ConfigViewModel::saveConfig);
  connect(intro_, &IntroConfig::on_first_time_setup, this, [this] { emit on_show_main_view(QStringLiteral("setup")); });
  std::vector<ConfigTab*> fixed{
      new ConfigTab(intro_->title(), intro_, QStringLiteral("views/configuration/lgx/IntroConfig.qml"), this)};

  if (context_.settings) {
    preferences_ = new PreferencesConfigView(context_.settings->userPrefs(), context_.base_dir, context_.platform, this);
    connect(preferences_, &PreferencesConfigView::on_pref_change, this, &ConfigViewModel::on_pref_change);
    connect(preferences_, &PreferencesConfigView::help_requested, this, [this](const QString& key) {
      if (ui_) ui_->help_popup(key, QStringLiteral("preferences_tab"), QStringLiteral("left_mid"), 1.0);
    });
    fixed.push_back(new ConfigTab(preferences_->title(), preferences_,
                                  QStringLiteral("views/configuration/lgx/PreferencesConfigView.qml"), this));
  }
  emit initialized();
  {
    const QScopedValueRollback<bool> relisting(relisting_, true);
    tab_model_->append(fixed);
  }
  emit tabs_changed();
  on_tab_switch(0);
  // A configuration read before the screen was built may hold sections still to write (no tip: the screen is
  // not shown yet).
  if (context_.vq_config && context_.vq_config->loaded && context_.vq_config->stale()) {
    writeStale_ = true;
    vlog::info("ConfigView: data is stale: {}", truth(true));
    emit writeStale_changed();
  }
}

// ------------------------------------------------------------------------------------------ tabs

QVariantList ConfigViewModel::tabs() const {
  QVariantList out;
  for (ConfigTab* t : tab_list()) out << QVariant::fromValue(static_cast<QObject*>(t));
  return out;
}

ConfigTab* ConfigViewModel::tab(const QString& title) const {
  for (ConfigTab* t : tab_list()) {
    if (t->title() == title) return t;
  }
  return nullptr;
}

QStringList ConfigViewModel::tab_titles() const {
  QStringList out;
  for (ConfigTab* t : tab_list()) out << t->title();
  return out;
}

std::vector<BaseConfigView*> ConfigViewModel::config_views() const {
  std::vector<BaseConfigView*> out;
  for (ConfigTab* t : tab_list()) {
    if (t->view()) out.push_back(t->view());
  }
  return out;
}

void ConfigViewModel::remove_config_tabs() {
  for (ConfigTab* t : tab_model_->remove_if([](const ConfigTab* tab) { return !tab->fixed(); })) {
    // The removed view is discarded: nothing it does reaches the screen any more.
    t->cancel_build();
    if (t->view()) t->view()->disconnect(this);
    t->disconnect(this);
    t->deleteLater();
  }
}

void ConfigViewModel::init_screen() {
  {
    // The fixed tabs stay, and so do their buttons and views in the panel.
    const QScopedValueRollback<bool> relisting(relisting_, true);
    remove_config_tabs();
    const Capabilities caps = context_.vq_config ? context_.vq_config->capabilities : Capabilities{};
    tabs_capabilities_ = json::to_wire(caps.to_json_dict());
    std::vector<ConfigTab*> added;
    for (const ConfigTabSpec& spec : config_tab_specs()) {
      if (!spec.present(caps)) continue;
      auto builder = [this, &spec] { return spec.build(context_); };
      added.push_back(new ConfigTab(spec.title(caps), builder, this));
    }
    tab_model_->append(added);
  }
  vlog::info("ConfigView: tabs {}", tab_titles().join(", ").toStdString());
  {
    // The panel's tab bar moves its index while it drops the old tab buttons and adds the new ones: no
    // choice of the user's, and the tab in view would be lost.
    const QScopedValueRollback<bool> relisting(relisting_, true);
    emit tabs_changed();
  }
  set_loaded(true);
  // The tab in view stays in view; a capability-dependent one is built again for the new configuration.
  if (current_index_ >= static_cast<int>(tab_list().size())) current_index_ = 0;
  emit current_index_changed();
  on_tab_switch(current_index_);
}

void ConfigViewModel::on_tab_switch(int index) {
  // The panel moves its current tab by itself while tabs are taken out or listed again: that chooses nothing.
  if (relisting_) return;
  if (index < 0 || index >= static_cast<int>(tab_list().size())) return;
  if (index != current_index_) {
    current_index_ = index;
    emit current_index_changed();
  }
  ConfigTab* t = tab_list()[static_cast<std::size_t>(index)];
  set_button_bar_shown(t->content() != intro_);
  if (t->fixed() || t->view() || t->build_scheduled()) return;
  QPointer<ConfigViewModel> self(this);
  QPointer<ConfigTab> target(t);
  t->set_build_event(frame_clock().schedule_once(
      [self, target](double) {
        if (self && target) self->build_tab(target);
      },
      TAB_BUILD_DELAY));
}

void ConfigViewModel::build_tab(ConfigTab* t) {
  std::unique_ptr<BaseConfigView> view;
  try {
    view = t->builder()();
  } catch (const std::exception& e) {
    vlog::error("ConfigView: could not build the tab {}: {}", t->title().toStdString(), e.what());
    t->set_build_event(nullptr);
    return;
  }
  if (!view) {
    t->set_build_event(nullptr);
    return;
  }
  connect(view.get(), &BaseConfigView::on_config_modified, this, &ConfigViewModel::on_config_modified);
  connect(view.get(), &BaseConfigView::on_login_request, this, &ConfigViewModel::on_login_request);
  if (loaded_) {
    if (context_.vq_config && context_.vq_config->loaded) view->on_config_updated(*context_.vq_config);
    if (context_.track_manager) view->on_tracks_updated(context_.track_manager);
  }
  vlog::info("ConfigView: built tab {}", t->title().toStdString());
  t->set_view(std::move(view));
}

void ConfigViewModel::on_enter() {
  if (!loaded_ && context_.vq_config && context_.vq_config->loaded) init_screen();
}

// ------------------------------------------------------------------------------------------ application events

void ConfigViewModel::on_config_updated(LgxConfig& config, bool force_reload) {
  context_.vq_config = &config;
  // A configuration handed over with sections still to write (a write that stopped before the logger saved
  // it) has WRITE on.
  set_writeStale(config.stale());
  const std::string& serial = config.versionConfig.serial;
  // The tab list is that of the capabilities: a write cut to a smaller logger changes them in place.
  const bool other_capabilities = loaded_ && json::to_wire(config.capabilities.to_json_dict()) != tabs_capabilities_;
  if (serial != serial_ || force_reload || (!loaded_ && config.loaded) || other_capabilities) {
    serial_ = serial;
    init_screen();
    return;
  }
  update_config_views(config);
}

void ConfigViewModel::update_config_views(LgxConfig& config) {
  for (BaseConfigView* view : config_views()) view->on_config_updated(config);
}

void ConfigViewModel::on_config_written(LgxConfig& config) {
  context_.vq_config = &config;
  // A write cut to a smaller logger leaves the configuration the logger's: its tabs, built for it again.
  if (loaded_ && json::to_wire(config.capabilities.to_json_dict()) != tabs_capabilities_) init_screen();
  // An edit made while the write ran was not written by it.
  set_writeStale(config.stale());
}

void ConfigViewModel::on_config_read_failed() {
  set_writeStale(context_.vq_config && context_.vq_config->stale());
}

void ConfigViewModel::on_tracks_updated(TrackManager* track_manager) {
  // The same catalogue again means its tracks changed (loaded, refreshed, grown): the built tabs look
  // their tracks up again.
  context_.track_manager = track_manager;
  update_tracks();
}

void ConfigViewModel::update_tracks() {
  if (!loaded_) return;
  for (BaseConfigView* view : config_views()) view->on_tracks_updated(context_.track_manager);
}

void ConfigViewModel::set_vantri(std::shared_ptr<vantri::VantriAPI> vantri) {
  context_.vantri = std::move(vantri);
  if (vantri_event_) vantri_event_->cancel();
  QPointer<ConfigViewModel> self(this);
  vantri_event_ = frame_clock().next_frame([self](double) {
    if (!self) return;
    for (BaseConfigView* view : self->config_views()) view->set_vantri(self->context_.vantri);
  });
}

void ConfigViewModel::on_config_modified() {
  // A read under way now ends without taking the logger's configuration over this edit.
  if (context_.vq_config) context_.vq_config->note_change();
  set_writeStale(true);
}

// ------------------------------------------------------------------------------------------ state

void ConfigViewModel::set_writeStale(bool stale) {
  if (stale == writeStale_) return;
  writeStale_ = stale;
  vlog::info("ConfigView: data is stale: {}", truth(stale));
  emit writeStale_changed();
  // Only changes not yet written call for the tip, and it points at the button that writes them, while
  // the bar shows it: from the room beside it, so it covers and moves nothing the user aims at.
  if (stale && ui_) {
    ui_->help_popup(WRITE_HELP, QStringLiteral("config_write_tip_place"), QStringLiteral("left_mid"), 1.0,
                    HelpInfo::Placement::Filling);
  }
  // Nothing is left to write (written, or read over): the tip would ask for what is done.
  if (!stale && ui_) ui_->withdraw_help(WRITE_HELP);
}

void ConfigViewModel::set_loaded(bool loaded) {
  if (loaded == loaded_) return;
  loaded_ = loaded;
  emit loaded_changed();
}

void ConfigViewModel::set_button_bar_shown(bool shown) {
  if (shown == button_bar_shown_) return;
  button_bar_shown_ = shown;
  emit button_bar_shown_changed();
}

bool ConfigViewModel::mobile() const {
  return context_.platform == HostPlatform::Android || context_.platform == HostPlatform::IOS;
}

std::string ConfigViewModel::pref(const std::string& option, const std::string& def) const {
  if (!context_.settings) return def;
  try {
    return context_.settings->userPrefs().get_pref(kConfigPrefs, option, def);
  } catch (const std::exception&) {
    return def;
  }
}

void ConfigViewModel::set_pref(const std::string& option, const std::string& value) {
  if (!context_.settings) return;
  try {
    context_.settings->userPrefs().set_pref(kConfigPrefs, option, value);
  } catch (const std::exception& e) {
    vlog::error("ConfigView: cannot store {}: {}", option, e.what());
  }
}

std::string ConfigViewModel::config_file_dir() const {
  const std::string fallback = context_.settings ? context_.settings->get_default_user_files_dir() : std::string();
  return pref("config_file_dir", fallback);
}

// ------------------------------------------------------------------------------------------ Read and Write

void ConfigViewModel::readConfig() {
  auto go = [self = QPointer<ConfigViewModel>(this)] {
    if (!self) return;
    // Cleared first: a read that fails at once reports back before the event returns.
    self->set_writeStale(false);
    emit self->on_read_config();
  };
  // Sections marked to write again for a write the logger may not have saved are what it may run with, not
  // the user's changes: READ shows what it holds without asking about them.
  const LgxConfig* config = context_.vq_config;
  const bool only_unsaved_write = config && config->source.unsaved_marked_at == config->revision();
  if (writeStale_ && ui_ && !only_unsaved_write) {
    ui_->confirm_popup("Confirm", "Configuration Modified  - Continue Loading?", [go](bool ok) {
      if (ok) go();
    });
    return;
  }
  go();
}

bool ConfigViewModel::fields_wait(const QString& what) {
  if (fields_held_.isEmpty()) return false;
  vlog::info("ConfigView: {} waits on a field: {}", what.toStdString(), fields_held_.toStdString());
  if (ui_) ui_->ok_popup(what + " waits", fields_held_);
  return true;
}

void ConfigViewModel::set_tab_fields_held(const QString& title, const QString& held) {
  if (held.isEmpty()) {
    tab_fields_held_.remove(title);
  } else {
    tab_fields_held_.insert(title, held);
  }
  // The first tab of the strip that holds back a field names it.
  QString shown;
  for (const ConfigTab* tab : tab_list()) {
    const auto it = tab_fields_held_.constFind(tab->title());
    if (it != tab_fields_held_.constEnd()) {
      shown = tab->title() + QStringLiteral(", ") + *it;
      break;
    }
  }
  if (shown == fields_held_) return;
  fields_held_ = shown;
  emit fields_held_changed();
}

void ConfigViewModel::writeConfig() {
  if (fields_wait(QStringLiteral("Write"))) return;
  if (context_.vq_config && context_.vq_config->loaded) {
    emit on_write_config();
    return;
  }
  if (ui_) ui_->ok_popup("Warning", "Please load or read a configuration before writing");
}

// ------------------------------------------------------------------------------------------ Open

void ConfigViewModel::openConfig() {
  auto go = [self = QPointer<ConfigViewModel>(this)] {
    if (!self || !self->ui_) return;
    self->ui_->open_file_browser("Load configuration", QString::fromStdString(self->config_file_dir()), lgx_filters(),
                                 FileChooserMode::Open, [self](const QStringList& paths, bool) {
                                   if (self) self->load(paths);
                                 });
  };
  if (writeStale_ && ui_) {
    ui_->confirm_popup("Confirm", "Configuration Modified  - Open Configuration?", [go](bool ok) {
      if (ok) go();
    });
    return;
  }
  go();
}

void ConfigViewModel::load(const QStringList& selection) {
  if (!on_gui_thread()) {
    post_to_gui([self = QPointer<ConfigViewModel>(this), selection] {
      if (self) self->load(selection);
    });
    return;
  }
  if (selection.isEmpty() || selection.first().isEmpty()) {
    if (ui_) ui_->ok_popup("Error Loading", "No config file selected");
    return;
  }
  const QString path = selection.first();
  if (config_file_extension(path.toStdString()) != LGX_CONFIG_FILE_EXTENSION) {
    if (ui_) ui_->toast("Please select a .lgx file");
    return;
  }
  set_pref("config_file_dir", QFileInfo(path).absolutePath().toStdString());
  if (!context_.vq_config) return;

  // The whole file is read and checked, against a copy of the configuration, before anything of it is
  // applied; a file of up to MAX_CONFIG_FILE_BYTES takes a while, so off the GUI thread.
  const int reading = ++file_reading_;
  if (ui_) file_progress_ = ui_->progress_popup("Loading configuration", "Reading " + QFileInfo(path).fileName());
  auto progress = lifeline_.guard([this, reading](double percent) {
    if (reading == file_reading_ && file_progress_) file_progress_->set_progress(percent);
  });
  auto done = lifeline_.guard([this](int of, std::shared_ptr<const Json> doc, const std::string& error) {
    apply_loaded(of, doc, error);
  });
  workers_.start([file = path.toStdString(), current = *context_.vq_config, reading, progress, done] {
    std::shared_ptr<const Json> doc;
    std::string error;
    int shown = -1;
    try {
      doc = std::make_shared<const Json>(read_config_file(file, current, [&](double percent) {
        if (static_cast<int>(percent) == shown) return;
        shown = static_cast<int>(percent);
        post_to_gui([progress, percent] { progress(percent); });
      }));
    } catch (const std::exception& e) {
      error = e.what();
    }
    post_to_gui([done, reading, doc, error] { done(reading, doc, error); });
  });
}

void ConfigViewModel::apply_loaded(int reading, const std::shared_ptr<const Json>& checked, const std::string& error) {
  if (reading != file_reading_) return;
  file_progress_.reset();
  if (!checked) {
    load_error(error);
    return;
  }
  if (!context_.vq_config) return;
  LgxConfig& config = *context_.vq_config;
  const Json& doc = *checked;
  bool applied = false;
  try {
    // Only the file's own sections: those it holds nothing of (defaults of a smaller logger's file) stay as
    // they are, and no write sends them.
    const Json configuration = config_file_configuration(doc);
    config.fromJson(configuration);
    config.opened_from_file(configuration);
    applied = true;
    if (context_.settings) {
      auto& prefs = context_.settings->userPrefs();
      auto it = doc.find(APP_PREFS_KEY);
      if (it != doc.end()) {
        const Json prefs_doc = app_prefs_to_import(*it, pref("send_telemetry", "0"));
        prefs.import_prefs(prefs_doc);
      } else {
        prefs.import_prefs(nullptr);
      }
    }
  } catch (const std::exception& e) {
    load_error(e.what());
    // What is shown must be what is in memory and what Write sends.
    if (applied) finish_load();
    return;
  }
  finish_load();
}

void ConfigViewModel::finish_load() {
  LgxConfig& config = *context_.vq_config;
  if (preferences_) preferences_->panel()->refresh();
  on_config_updated(config, true);
  set_writeStale(true);
  vlog::info("ConfigView: configuration file loaded");
  emit on_load_config();
}

void ConfigViewModel::load_error(const std::string& error) {
  vlog::error("ConfigView: Error loading config: {}", error);
  if (ui_) ui_->ok_popup("Error Loading", QString::fromStdString("Failed to Load Configuration:\n\n" + error));
}

// ------------------------------------------------------------------------------------------ Save

void ConfigViewModel::saveConfig() {
  if (fields_wait(QStringLiteral("Save"))) return;
  if (!context_.vq_config || !context_.vq_config->loaded) {
    if (ui_) ui_->ok_popup("Warning", "Please load or read a configuration before saving");
    return;
  }
  if (mobile()) {
    save({get_user_documents_dir().value_or(QString())}, false);
    return;
  }
  if (!ui_) return;
  QPointer<ConfigViewModel> self(this);
  ui_->open_file_browser("Save configuration", QString::fromStdString(config_file_dir()), lgx_filters(),
                         FileChooserMode::Save, [self](const QStringList& paths, bool confirmed) {
                           if (self) self->save(paths, confirmed);
                         });
}

void ConfigViewModel::save(const QStringList& selection, bool confirm_overwrite_displayed) {
  if (!on_gui_thread()) {
    post_to_gui([self = QPointer<ConfigViewModel>(this), selection, confirm_overwrite_displayed] {
      if (self) self->save(selection, confirm_overwrite_displayed);
    });
    return;
  }
  if (selection.isEmpty() || selection.first().isEmpty()) {
    if (ui_) ui_->ok_popup("Error", "Error saving config, please select a different location");
    return;
  }
  if (fields_wait(QStringLiteral("Save"))) return;
  const QString chosen = selection.first();
  if (mobile()) {
    if (!ui_) return;
    QPointer<ConfigViewModel> self(this);
    ui_->file_name_popup("File name", "vq_config.lgx", [self, chosen](bool saved, const QString& name) {
      if (!self || !saved) return;
      self->save_to(update_selection_for_platform(chosen, name), false);
    });
    return;
  }
  save_to(chosen, confirm_overwrite_displayed);
}

void ConfigViewModel::save_to(const QString& chosen, bool confirm_overwrite_displayed) {
  const QFileInfo info(chosen);
  const std::string name = info.fileName().toStdString();
  if (name.empty()) {
    if (ui_) ui_->ok_popup("Error", "Error saving config, please select a different location");
    return;
  }
  // The name is made safe first, so the overwrite question is asked about the file actually written.
  const QString file_name = QString::fromStdString(sanitize_filename(with_config_file_extension(name)));
  const QString path = QDir(info.absolutePath()).filePath(file_name);
  const QString final_path = get_selection_path_for_platform(path, SUB_FOLDER);
  const bool chooser_asked = confirm_overwrite_displayed && QFileInfo(final_path) == QFileInfo(chosen);
  if (QFileInfo::exists(final_path) && !chooser_asked && ui_) {
    QPointer<ConfigViewModel> self(this);
    ui_->confirm_popup("Confirm", "File Exists - overwrite?", [self, path](bool ok) {
      if (self && ok) self->write_file(path);
    });
    return;
  }
  write_file(path);
}

void ConfigViewModel::write_file(const QString& path) {
  try {
    if (!context_.vq_config) throw std::runtime_error("no configuration");
    const Json prefs = context_.settings ? context_.settings->userPrefs().export_prefs() : Json::object();
    // Written whole to a temporary file and renamed: a failure leaves any earlier file as it was. It holds
    // the Wi-Fi, access-point and APN passwords, the Bluetooth passkey and the streaming key: owner only.
    json::write_file_atomic(path.toStdString(), config_file_text(*context_.vq_config, prefs), json::FileAccess::OwnerOnly);
    set_pref("config_file_dir", QFileInfo(path).absolutePath().toStdString());
    const QString final_path = post_process_file_for_platform(path, SUB_FOLDER);
    vlog::info("ConfigView: configuration saved in {}", final_path.toStdString());
    if (ui_) ui_->ok_popup("Success", "File saved in " + final_path);
  } catch (const std::exception& e) {
    vlog::error("ConfigView: Error Saving config: {}", e.what());
    if (ui_) ui_->ok_popup("Error Saving", QString::fromStdString(std::string("Failed to save:\n\n") + e.what()));
  }
}

// ------------------------------------------------------------------------------------------ test control

namespace {

BaseConfig* channel_section(LgxConfig& config, const std::string& key) {
  if (key == "analogCfg") return &config.analogConfig;
  if (key == "timerCfg") return &config.timerConfig;
  if (key == "gpioCfg") return &config.gpioConfig;
  if (key == "pwmCfg") return &config.pwmConfig;
  if (key == "imuCfg") return &config.imuConfig;
  return nullptr;
}

}  // namespace

void ConfigViewModel::run_test_command(const QString& line) {
  const QStringList words = line.split(' ', Qt::SkipEmptyParts);
  if (words.isEmpty()) return;
  const QString verb = words.first();
  const QString rest = line.section(' ', 1).trimmed();
  if (verb == "read") {
    readConfig();
  } else if (verb == "write") {
    writeConfig();
  } else if (verb == "tabs") {
    vlog::info("ConfigView: tabs {}", tab_titles().join(", ").toStdString());
  } else if (verb == "tab") {
    for (std::size_t i = 0; i < tab_list().size(); ++i) {
      if (tab_list()[i]->title() == rest) on_tab_switch(static_cast<int>(i));
    }
    emit current_index_changed();
  } else if (verb == "open") {
    load({rest});
  } else if (verb == "save") {
    save({rest}, false);
  } else if (verb == "edit" && words.size() == 5 && words[3] == "rate" && context_.vq_config) {
    // A channel's rate picked in the channel editor every multi-channel tab uses.
    LgxConfig& config = *context_.vq_config;
    BaseConfig* section = channel_section(config, words[1].toStdString());
    auto channels = section ? section->base_channels() : std::vector<BaseChannel*>{};
    const int index = words[2].toInt();
    if (index < 0 || static_cast<std::size_t>(index) >= channels.size()) {
      vlog::error("ConfigView: no channel {} {}", words[1].toStdString(), index);
      return;
    }
    test_editor_ = std::make_unique<BaseChannelView>(words[1] + words[2], context_.runtime_channels());
    connect(test_editor_.get(), &BaseChannelView::on_modified, this, &ConfigViewModel::on_config_modified);
    test_editor_->on_config_updated(*channels[static_cast<std::size_t>(index)], config.capabilities.sample_rates.sensor);
    const int rate = words[4].toInt();
    test_editor_->sr()->select(rate == 0 ? QString(SampleRateSpinner::DISABLED_TEXT) : QString::number(rate) + " Hz");
    vlog::info("ConfigView: edited {} {} rate {}", words[1].toStdString(), index,
               channels[static_cast<std::size_t>(index)]->sampleRate);
  }
}

}  // namespace velquist
