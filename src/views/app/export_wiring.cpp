/*
 * Fills the export chooser's context with pointers and callbacks into the application, which must
 * therefore outlive it, and passes session changes on to the export manager.
 */
#include "views/app/export_wiring.h"

#include "vantri_api/vantri_api.h"
#include "views/app/velquist_app.h"

namespace velquist {

ExportChooserContext export_chooser_context(VelquistApp& app) {
  ExportChooserContext ctx;
  VelquistApp* a = &app;
  ctx.login = [a]() -> std::optional<VantriConnection> {
    VantriSession& session = a->vantri_session();
    // Checked at each call, so the current login is used; the account is dereferenced below and
    // must be present.
    if (!session.vantri() || !session.vantri_account()) return std::nullopt;
    return VantriConnection{session.vantri(), *session.vantri_account()};
  };
  ctx.track_manager = &app.track_manager();
  ctx.login_request = [a] { emit a->on_login_request(); };
  ctx.toast = [a](const QString& text, double) { a->toast(text.toStdString()); };
  ctx.settings = &app.settings();
  return ctx;
}

void connect_login_changes(VelquistApp& app, ExportSessionManager* manager) {
  // With the manager as receiver, Qt drops both connections when it is destroyed.
  QObject::connect(&app.vantri_session(), &VantriSession::vantri_changed, manager, &ExportSessionManager::login_changed);
  QObject::connect(&app.vantri_session(), &VantriSession::vantri_account_changed, manager,
                   &ExportSessionManager::login_changed);
}

}  // namespace velquist
