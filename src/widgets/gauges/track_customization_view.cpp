/*
 * Links a track browser with the gauge's configuration: the stored map centre and track id go into
 * the browser, and a selection made there is stored as track_id.
 */
#include "widgets/gauges/track_customization_view.h"

#include "util/log.h"

namespace velquist {

TrackCustomizationView::TrackCustomizationView(QQuickItem* parent)
    : BaseGaugeCustomizationView(parent), browser_(new TracksBrowser(this)) {
  connect(browser_, &TracksBrowser::on_selected_tracks_updated, this, &TrackCustomizationView::on_selection);
}

void TrackCustomizationView::on_gauge_config() {
  // Stands in for a missing configuration, so the lookups below find neither centre nor id.
  const Json empty;
  const Json& sub = gauge_config().exists() ? gauge_config().get() : empty;
  const Json& centre = json::get_or_null(sub, "last_center");
  if (centre.is_array() && centre.size() >= 2 && centre[0].is_number() && centre[1].is_number()) {
    browser_->set_current_location(GeoPoint(centre[0].get<double>(), centre[1].get<double>()));
  }
  const Json& id = json::get_or_null(sub, "track_id");
  if (id.is_string()) browser_->set_selected_tracks_ids({id.get<std::string>()});
  browser_->set_track_manager(track_manager());
}

void TrackCustomizationView::on_selection(const QStringList& ids) {
  if (ids.isEmpty()) {
    vlog::warning("TrackCustomizationView: no track selected");
    return;
  }
  if (gauge_config().null()) return;
  Json& sub = gauge_config().get();
  // A key needs an object to sit in, so any other JSON value is replaced.
  if (!sub.is_object()) sub = Json::object();
  sub["track_id"] = ids.front().toStdString();
  on_config_updated();
}

}  // namespace velquist
