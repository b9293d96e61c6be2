/*
 * Joins a loaded setup screen to the running application. It takes the model out of the screen's
 * "model" property, hands it pointers to the application's managers, settings and cloud link
 * together with a dialog helper, and lets the setup's completion bring up the application's
 * preferred view.
 */
#include "views/app/setup_screen.h"

#include "util/log.h"
#include "util/utils.h"
#include "vantri_api/registration.h"
#include "views/app/velquist_app.h"
#include "views/setup/setup_view.h"

#include <QQuickItem>

namespace velquist {

SetupView* wire_setup_screen(QQuickItem* screen, VelquistApp& app) {
  auto* model = screen ? screen->property("model").value<SetupView*>() : nullptr;
  if (!model) {
    vlog::error("SetupView: the screen has no logic to wire");
    return nullptr;
  }
  // The context carries plain pointers into app, so app has to outlive the model's use of them.
  SetupContext context;
  context.preset_manager = &app.preset_manager();
  context.track_manager = &app.track_manager();
  context.base_dir = app.base_dir();
  context.vq_api = &app.setup_link();
  context.settings = &app.settings().userPrefs();
  context.vq_config = &app.vq_config();
  // The address the application registered with the cloud client; empty when none is configured.
  context.vantri_url = QString::fromStdString(vantri::vantri_base_url_or_public());
  VelquistApp* a = &app;
  model->init(std::move(context),
              std::make_unique<QmlSetupUi>(screen, [a](const QString& text) { a->toast(text.toStdString()); }),
              is_android(), is_ios());
  // With app as the receiver, Qt drops the connection once either object is destroyed.
  QObject::connect(model, &SetupView::on_setup_complete, &app, [a] { a->_show_preferred_view(); });
  return model;
}

}  // namespace velquist
