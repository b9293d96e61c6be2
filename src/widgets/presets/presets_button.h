#pragma once
// The PRESETS button of an editor: a menu of Import, Save and Manage for the presets of one mapping type.
// The button leaves reading and applying preset data to the editor, which answers its events:
// on_import_system_preset (a catalogue preset's id), on_import_shared_preset (a cloud preset),
// on_save_preset (the editor calls save_preset with its data) and on_login_request.
// PresetsButtonView.qml draws it and its dialogs. GUI thread only.
// Each menu choice builds a new content view (PresetBrowserView, PresetSaveView, PresetManageView)
// parented to its dialog's content, so that the button passes facade changes on to it only while the
// dialog is open.
#include "util/json.h"
#include "vantri_api/types/vantri_records.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace velquist {

class PresetManager;
namespace vantri {
class VantriAPI;
}

class PresetsButton : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the editor that embeds it")
  Q_PROPERTY(QString mapping_type READ mapping_type CONSTANT)
  Q_PROPERTY(QString mapping_type_friendly READ mapping_type_friendly CONSTANT)
  Q_PROPERTY(bool disable_save_preset READ disable_save_preset WRITE set_disable_save_preset NOTIFY
                 disable_save_preset_changed)
  Q_PROPERTY(QObject* source_widget READ source_widget WRITE set_source_widget NOTIFY source_widget_changed)
  Q_PROPERTY(bool logged_in READ logged_in NOTIFY vantri_changed)
  Q_PROPERTY(QVariantList menu_items READ menu_items NOTIFY disable_save_preset_changed)
  Q_PROPERTY(double dispatch_delay READ dispatch_delay CONSTANT)

 public:
  static constexpr double DISPATCH_DELAY = 0.5;  // seconds from a menu row's release to its action

  PresetsButton(QString mapping_type, QString mapping_type_friendly, PresetManager* preset_manager,
                QObject* parent = nullptr);

  QString mapping_type() const { return mapping_type_; }
  QString mapping_type_friendly() const { return friendly_; }
  PresetManager* preset_manager() const { return preset_manager_; }
  bool disable_save_preset() const { return disable_save_; }
  void set_disable_save_preset(bool disabled);
  QObject* source_widget() const { return source_widget_; }
  void set_source_widget(QObject* widget);
  const std::shared_ptr<vantri::VantriAPI>& vantri() const { return vantri_; }
  void set_vantri(std::shared_ptr<vantri::VantriAPI> vantri);
  bool logged_in() const { return vantri_ != nullptr; }
  double dispatch_delay() const { return DISPATCH_DELAY; }

  // The menu's rows: {icon, text, disabled, action ("import", "save" or "manage")}.
  QVariantList menu_items() const;
  // A menu row's action (after the menu has closed). "save" does nothing while saving is disabled.
  Q_INVOKABLE void run_action(const QString& action);
  // Titles of the three dialogs.
  Q_INVOKABLE QString dialog_title(const QString& action) const;

  // The import dialog's list: the catalogue's presets of the mapping type ({mapping_id, name, notes}).
  Q_INVOKABLE QVariantList system_presets() const;
  // The content views of the three dialogs, owned by `owner` (the dialog's content item).
  Q_INVOKABLE QObject* make_browser(QObject* owner);
  Q_INVOKABLE QObject* make_save_view(QObject* owner);
  Q_INVOKABLE QObject* make_manage_view(QObject* owner);
  // The dialog closed: its view hears of no further facade changes.
  Q_INVOKABLE void release_views();
  // The user chose a catalogue preset; the dialog has closed.
  Q_INVOKABLE void select_system_preset(qint64 mapping_id);
  // The user chose a cloud preset; the dialog has closed.
  void select_shared_preset(const vantri::VantriPreset& preset);
  // A view of one of the dialogs asks for the login.
  Q_INVOKABLE void request_login();

  // Opens the save dialog for the editor's data (the editor's answer to on_save_preset).
  void save_preset(const Json& preset_data);
  // The data of the latest save_preset (null before any).
  const Json& pending_preset_data() const { return pending_data_; }

 signals:
  void on_import_system_preset(velquist::PresetsButton* button, qint64 mapping_id);
  void on_import_shared_preset(velquist::PresetsButton* button, const velquist::vantri::VantriPreset& preset);
  void on_save_preset(velquist::PresetsButton* button);
  void on_login_request(velquist::PresetsButton* button);
  // For the view: open the dialog of "import", "save" or "manage"; close the open one.
  void dialog_requested(const QString& action);
  void close_dialog_requested();
  void disable_save_preset_changed();
  void source_widget_changed();
  void vantri_changed();

 private:
  QString mapping_type_;
  QString friendly_;
  PresetManager* preset_manager_;
  bool disable_save_ = false;
  QPointer<QObject> source_widget_;
  std::shared_ptr<vantri::VantriAPI> vantri_;
  Json pending_data_;
  std::vector<QPointer<QObject>> views_;
};

// What an embedding editor answers to its button's events.
struct PresetsButtonHandlers {
  std::function<void(long long mapping_id)> import_system;  // a catalogue preset
  std::function<void(const Json& preset_data)> import_data;  // a cloud preset's data
  std::function<Json()> preset_data;                         // the editor's state, for Save
  std::function<void()> login;
};

// Binds the button's events to the editor's handlers for as long as `context` lives. An import that
// fails has been shown to the user and logged by the editor; it goes no further (a user's preset that
// does not read is no crash).
void bind_presets_button(PresetsButton* button, QObject* context, PresetsButtonHandlers handlers);

}  // namespace velquist
