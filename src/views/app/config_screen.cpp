#include "views/app/config_screen.h"

#include "util/log.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"
#include "widgets/file/builtin_file_browser.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace velquist {

namespace {

// The file chooser the screen's Open and Save use when the application has set none: the program's
// own browser over the window, for as long as the screen exists.
class ScreenFileChooser : public QObject {
 public:
  ScreenFileChooser(QQmlEngine* engine, QQuickItem* host, QObject* parent)
      : QObject(parent), opener_(engine, host), service_(nullptr, &opener_) {
    set_file_chooser_service(&service_);
  }
  ~ScreenFileChooser() override {
    if (file_chooser_service() == &service_) set_file_chooser_service(nullptr);
  }

 private:
  QmlFileBrowserOpener opener_;
  FileChooserService service_;
};

}  // namespace

ConfigViewModel* wire_config_screen(QQuickItem* screen, VelquistApp& app) {
  auto* model = screen ? screen->property("model").value<ConfigViewModel*>() : nullptr;
  if (!model) {
    vlog::error("ConfigView: the screen has no logic to wire");
    return nullptr;
  }
  ConfigViewContext context;
  context.vq_config = &app.vq_config();
  context.vq_api = &app.vq_api();
  context.databus = &app.databus();
  context.status_pump = &app.status_pump();
  context.settings = &app.settings();
  context.base_dir = app.base_dir();
  context.track_manager = &app.track_manager();
  context.preset_manager = &app.preset_manager();
  context.vantri = app.vantri_session().vantri();
  context.firmware = &app.firmware_management();
  model->init(std::move(context), std::make_unique<QmlConfigViewUi>(screen));

  if (!file_chooser_service() && qmlEngine(screen) && app.window()) {
    new ScreenFileChooser(qmlEngine(screen), app.window()->contentItem(), model);
  }

  VelquistApp* a = &app;
  QObject::connect(model, &ConfigViewModel::on_read_config, &app, [a] { a->on_read_config(); });
  QObject::connect(model, &ConfigViewModel::on_write_config, &app, [a] { a->on_write_config(); });
  QObject::connect(model, &ConfigViewModel::on_load_config, &app, [a] { a->_on_load_config(a->vq_config()); });
  QObject::connect(model, &ConfigViewModel::on_pref_change, &app,
                   [a](const QString& section, const QString& option, const QString& value) {
                     a->_on_preference_change(section.toStdString(), option.toStdString(), value.toStdString());
                   });
  QObject::connect(model, &ConfigViewModel::on_show_main_view, &app,
                   [a](const QString& name) { a->switchMainView(name.toStdString()); });
  QObject::connect(model, &ConfigViewModel::on_login_request, &app, [a] { emit a->on_login_request(); });
  QObject::connect(&app.vantri_session(), &VantriSession::vantri_changed, model,
                   [model, a] { model->set_vantri(a->vantri_session().vantri()); });
  // The catalogue loaded, refreshed or grew: the built tabs look their tracks up again.
  QObject::connect(&app, &VelquistApp::on_tracks_updated, model,
                   [model, a] { model->on_tracks_updated(&a->track_manager()); });

  QPointer<ConfigViewModel> target(model);
  ConfigListener listener;
  listener.on_config_updated = [target, a](const LgxConfig&) {
    if (target) target->on_config_updated(a->vq_config());
  };
  listener.on_config_written = [target, a](const LgxConfig&) {
    if (target) target->on_config_written(a->vq_config());
  };
  listener.on_config_read_failed = [target](const std::string&) {
    if (target) target->on_config_read_failed();
  };
  app.add_config_listener(std::move(listener));
  // A configuration read before the screen existed fills it now, shown or not: its tabs are listed, and
  // the tab in view, the overview, builds nothing (the other tabs are built when chosen).
  model->on_enter();
  return model;
}

}  // namespace velquist
