/*
 * Turns a menu choice for one mapping type into a dialog and sends the user's pick back out as
 * signals, leaving the preset data to the editor. Import and manage go straight to
 * dialog_requested, while save first raises on_save_preset and opens its dialog only when
 * save_preset is called with the data. The make_ methods build the dialogs' content and wire it
 * both ways: the shared API pointer goes down on vantri_changed, and login and selection come back
 * up. bind_presets_button attaches an editor's handlers to these signals.
 */
#include "widgets/presets/presets_button.h"

#include "presets/preset_manager.h"
#include "util/log.h"
#include "vantri_api/types/vantri_records.h"
#include "vantri_api/vantri_api.h"
#include "widgets/presets/preset_browser.h"
#include "widgets/presets/preset_save_view.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <QVariantMap>

namespace velquist {

PresetsButton::PresetsButton(QString mapping_type, QString mapping_type_friendly, PresetManager* preset_manager,
                             QObject* parent)
    : QObject(parent),
      mapping_type_(std::move(mapping_type)),
      friendly_(std::move(mapping_type_friendly)),
      preset_manager_(preset_manager) {}

void PresetsButton::set_disable_save_preset(bool disabled) {
  // An unchanged value raises no signal. A change also refreshes menu_items, which has this signal
  // as its notifier and carries the state in its save row.
  if (disabled == disable_save_) return;
  disable_save_ = disabled;
  emit disable_save_preset_changed();
}

void PresetsButton::set_source_widget(QObject* widget) {
  if (widget == source_widget_) return;
  source_widget_ = widget;
  emit source_widget_changed();
}

void PresetsButton::set_vantri(std::shared_ptr<vantri::VantriAPI> vantri) {
  if (vantri == vantri_) return;
  // Replaced before the signal goes out, because the lambdas connected in the make_ methods take
  // no argument and read this member. Null is accepted and makes logged_in false.
  vantri_ = std::move(vantri);
  emit vantri_changed();
}

QVariantList PresetsButton::menu_items() const {
  auto row = [](const char* icon, const QString& text, bool disabled, const char* action) {
    QVariantMap m;
    m["icon"] = QString::fromLatin1(icon);
    m["text"] = text;
    m["disabled"] = disabled;
    m["action"] = QString::fromLatin1(action);
    return QVariant(m);
  };
  return {row("download", "Import " + friendly_ + " preset", false, "import"),
          row("monitor-share", "Save " + friendly_ + " preset", disable_save_, "save"),
          row("playlist-edit", "Manage " + friendly_ + " presets", false, "manage")};
}

QString PresetsButton::dialog_title(const QString& action) const {
  if (action == "save") return "Save " + friendly_;
  if (action == "manage") return "Manage " + friendly_ + " presets";
  return QStringLiteral("Import");
}

// The row's disabled entry is only data for the view, so saving is checked here as well. An
// unknown action raises nothing.
void PresetsButton::run_action(const QString& action) {
  if (action == "import" || action == "manage") {
    emit dialog_requested(action);
  } else if (action == "save" && !disable_save_) {
    emit on_save_preset(this);
  }
}

QVariantList PresetsButton::system_presets() const {
  QVariantList out;
  if (!preset_manager_) return out;
  for (const auto& [id, preset] : preset_manager_->get_presets_by_type(mapping_type_.toStdString())) {
    QVariantMap m;
    m["mapping_id"] = static_cast<qint64>(id);
    m["name"] = QString::fromStdString(preset.name);
    m["notes"] = QString::fromStdString(preset.notes.value_or(""));
    out << m;
  }
  return out;
}

namespace presets_button {

template <typename View>
View* adopt(View* view, QObject* owner) {
  // The QML engine may garbage-collect a parentless object that an invokable method returns to it.
  // C++ ownership rules that out, and the parent set next deletes the view with the dialog's
  // content, so owner must not be null.
  QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
  view->setParent(owner);
  return view;
}

}  // namespace presets_button

void PresetsButton::release_views() {
  // The dialog's content owns the views, so some may be gone already; their QPointer is then null
  // and is skipped. Only vantri_changed is cut: signals from a view that still exists keep
  // reaching the button.
  for (const auto& view : views_)
    if (view) disconnect(this, &PresetsButton::vantri_changed, view, nullptr);
  views_.clear();
}

QObject* PresetsButton::make_browser(QObject* owner) {
  auto* browser = presets_button::adopt(new PresetBrowserView(mapping_type_, vantri_, preset_manager_), owner);
  views_.emplace_back(browser);
  // The view is also the connection's context, so its destruction ends the connection before the
  // captured raw pointer can dangle.
  connect(this, &PresetsButton::vantri_changed, browser, [this, browser] { browser->set_vantri(vantri_); });
  connect(browser, &PresetBrowserView::on_login_request, this, &PresetsButton::request_login);
  // The dialog closes before the editor imports.
  connect(browser, &PresetBrowserView::on_system_preset_selected, this, [this](qlonglong id) {
    emit close_dialog_requested();
    select_system_preset(id);
  });
  connect(browser, &PresetBrowserView::on_shared_preset_selected, this, [this](const vantri::VantriPreset& preset) {
    emit close_dialog_requested();
    select_shared_preset(preset);
  });
  return browser;
}

QObject* PresetsButton::make_save_view(QObject* owner) {
  // Takes pending_data_ as it stands now, so save_preset has to run first. The cast gives null
  // when the source widget is unset, destroyed or not a QQuickItem.
  auto* view = presets_button::adopt(
      new PresetSaveView(vantri_, mapping_type_, pending_data_, qobject_cast<QQuickItem*>(source_widget_.data())), owner);
  views_.emplace_back(view);
  connect(this, &PresetsButton::vantri_changed, view, [this, view] { view->set_vantri(vantri_); });
  connect(view, &PresetSaveView::on_login_request, this, &PresetsButton::request_login);
  connect(view, &PresetSaveView::on_dismiss, this, &PresetsButton::close_dialog_requested);
  return view;
}

QObject* PresetsButton::make_manage_view(QObject* owner) {
  auto* view = presets_button::adopt(new PresetManageView(vantri_, mapping_type_), owner);
  views_.emplace_back(view);
  connect(this, &PresetsButton::vantri_changed, view, [this, view] { view->set_vantri(vantri_); });
  connect(view, &CloudPresetsList::on_login_request, this, &PresetsButton::request_login);
  return view;
}

void PresetsButton::select_system_preset(qint64 mapping_id) { emit on_import_system_preset(this, mapping_id); }

void PresetsButton::select_shared_preset(const vantri::VantriPreset& preset) { emit on_import_shared_preset(this, preset); }

void PresetsButton::request_login() { emit on_login_request(this); }

void PresetsButton::save_preset(const Json& preset_data) {
  // Stored before the signal, since a directly connected receiver may call make_save_view during
  // the emit.
  pending_data_ = preset_data;
  emit dialog_requested(QStringLiteral("save"));
}

void bind_presets_button(PresetsButton* button, QObject* context, PresetsButtonHandlers handlers) {
  // The connections share one set of handlers, which is freed when the last of them goes.
  auto h = std::make_shared<PresetsButtonHandlers>(std::move(handlers));
  // Keeps a std::exception from leaving the slot, because Qt does not support throwing through
  // signal delivery.
  auto guarded = [](const std::function<void()>& import) {
    try {
      import();
    } catch (const std::exception& e) {
      vlog::warning("Preset not imported: {}", e.what());
    }
  };
  QObject::connect(button, &PresetsButton::on_import_system_preset, context, [h, guarded](PresetsButton*, qint64 id) {
    if (h->import_system) guarded([&] { h->import_system(id); });
  });
  QObject::connect(button, &PresetsButton::on_import_shared_preset, context,
                   [h, guarded](PresetsButton*, const vantri::VantriPreset& preset) {
                     if (h->import_data) guarded([&] { h->import_data(preset.preset_data); });
                   });
  QObject::connect(button, &PresetsButton::on_save_preset, context, [h](PresetsButton* b) {
    if (h->preset_data) b->save_preset(h->preset_data());
  });
  QObject::connect(button, &PresetsButton::on_login_request, context, [h](PresetsButton*) {
    if (h->login) h->login();
  });
}

}  // namespace velquist
