#include "views/app/dashboard_screen.h"

#include "views/app/velquist_app.h"
#include "views/dashboard/dashboard_features.h"
#include "views/dashboard/dashboard_view.h"

#include <QPointer>

namespace velquist {

namespace {

// The gear menu's preset dialogs follow the cloud login; a preset that fails to load is reported.
void wire_customization(DashboardView* dash, VelquistApp& app) {
  VelquistApp* a = &app;
  DashboardCustomization* custom = dash->customization();
  custom->report_exception = [a] { a->crash_handler().handle_exception("DashboardView: loading a preset"); };
  // The Detected Tracks tab looks around the logger's last fix.
  if (DashboardFeatures* features = dash->features()) {
    custom->gps_position = [features] {
      const GpsSample& gps = features->gps_sample();
      return gps.is_locked() ? std::optional<GeoPoint>(gps.geopoint()) : std::nullopt;
    };
  }
  dash->on_vantri(app.vantri_session().vantri());
  QObject::connect(&app.vantri_session(), &VantriSession::vantri_changed, dash,
                   [dash, a] { dash->on_vantri(a->vantri_session().vantri()); });
}

}  // namespace

DashboardView* wire_dashboard_screen(QQuickItem* screen, VelquistApp& app) {
  auto* dash = qobject_cast<DashboardView*>(screen);
  if (!dash) return nullptr;
  VelquistApp* a = &app;
  dash->init({&app.status_pump(), &app.track_manager(), &app.vq_api(), &app.vq_config(), &app.databus(),
              &app.settings(), &app.preset_manager(), [a] { a->_login_request(); }});
  QObject::connect(dash, &DashboardView::login_request, &app, [a] { a->_login_request(); });
  if (!app.data_bus_pump().is_running()) dash->on_meta(app.vq_config().get_channel_metas());
  // The dashboard lives as long as the application; the guard covers the end of the run.
  QPointer<DashboardView> guarded(dash);
  app.add_config_listener({[guarded](const LgxConfig& c) { if (guarded) guarded->on_config_updated(c); },
                           [guarded](const LgxConfig& c) { if (guarded) guarded->on_config_written(c); }});
  QObject::connect(&app, &VelquistApp::on_tracks_updated, dash, [dash] { dash->on_tracks_updated(); });
  // A track the dashboard sets goes into the application's configuration too.
  if (DashboardFeatures* features = dash->features()) features->set_shared_config(&app.vq_config());
  wire_customization(dash, app);
  return dash;
}

}  // namespace velquist
