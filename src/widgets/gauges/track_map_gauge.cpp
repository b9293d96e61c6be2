/*
 * Draws laps as paths with markers on a track map, optionally coloured by a heat channel, and
 * picks the venue to show from the laps' positions. Samples collect in gauge_data_; refresh_view
 * rebuilds the whole picture from them, while update_data adds live samples to a path already
 * drawn. Paths, markers and heat values of a lap share the key from lap_key, which is how later
 * updates find them. Zooming resizes the view inside a holder item, and the holder moves to follow
 * a marker.
 */
#include "widgets/gauges/track_map_gauge.h"

#include "settings/system_settings.h"
#include "tracks/track_manager.h"
#include "uix/behaviors/auto_hide_widget_behavior.h"
#include "util/log.h"
#include "util/resources.h"
#include "util/utils.h"
#include "widgets/tracks/track_map_view.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace velquist {

namespace {

std::size_t track_count(const ChannelData& d) { return d.values ? d.values->size() : 0; }

// An index past the end and a sample without a value look the same to the caller.
std::optional<double> track_value(const ChannelData& d, std::size_t i) {
  if (!d.values || i >= d.values->size()) return std::nullopt;
  return (*d.values)[i];
}

QColor track_qcolor(const Rgba& c) { return clamped_qcolor(c); }

// Steps of 0.1 add up without drift, so ten steps in from 9.0 end at exactly 10.0.
double zoom_stepped(double zoom) { return std::round(zoom * 1e9) / 1e9; }

}  // namespace

// Each item is the parent of the next, gauge, container, holder, view, so they are destroyed along
// with the gauge and their positions add up.
TrackMapGauge::TrackMapGauge(QQuickItem* parent) : BaseGauge(parent) {
  set_title(NO_TRACK_SELECTED_MSG);
  // The map sits in a clipped container; the holder is what moves when the view follows a marker.
  container_ = new QQuickItem(this);
  container_->setObjectName(QStringLiteral("track_map_container"));
  container_->setClip(true);
  holder_ = new QQuickItem(container_);
  holder_->setObjectName(QStringLiteral("track_map_holder"));
  view_ = new TrackMapView(holder_);
  view_->setObjectName(QStringLiteral("track_map_view"));
  // Markers shrink as the map grows: 0.7 at zoom 1, 0.5 at zoom 2. set_zoom_scale repeats this
  // formula, so the two have to agree.
  view_->set_marker_scale(std::min(0.7, 1.0 / zoom_scale_));
  setAcceptTouchEvents(true);
}

TrackMapGauge::~TrackMapGauge() = default;

QUrl TrackMapGauge::generic_image() const {
  return QUrl::fromLocalFile(QString::fromStdString((std::filesystem::path(resource_base()) / GENERIC_IMAGE).string()));
}

// An empty name means no channel. heat_channel_name returns one when no heat is configured, and
// the lookup then finds no data.
const std::vector<std::shared_ptr<ChannelData>>* TrackMapGauge::data_of(const std::string& channel) const {
  if (channel.empty()) return nullptr;
  return gauge_data_.find(channel);
}

std::shared_ptr<ChannelData> TrackMapGauge::lap_data(const std::string& channel, const SourceRef& lap) const {
  return find_lap_data(data_of(channel), lap);
}

std::optional<std::string> TrackMapGauge::get_selected_trackmap_id() const {
  if (!gauge_config().exists()) return std::nullopt;
  const Json& id = json::get_or_null(json::get_or_null(gauge_config().get(), "Track"), "track_id");
  if (id.is_string()) return id.get<std::string>();
  // A numeric id is accepted as well: 42 becomes "42", the form the catalogue lookup takes.
  if (id.is_number_integer()) return std::to_string(id.get<long long>());
  return std::nullopt;
}

// ---- data ----

void TrackMapGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  for (const std::string& c : channels) {
    const auto* d = results.find(c);
    // The channels before a missing one stay recorded; nothing is redrawn for an incomplete lap.
    if (!d || !*d) return;
    append_channel_data(gauge_data_[c], *d);
  }
  schedule_refresh_view();
}

void TrackMapGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  if (auto* list = gauge_data_.find(channel)) erase_lap_data(*list, source_ref);
  schedule_refresh_view();
}

// Pairs the latitude and longitude lists by position, so both have to hold the laps in the same
// order. One pair of different laps drops all paths, not just its own, and sets mismatch. A
// surplus lap in the longer list is ignored.
std::vector<TrackMapGauge::LapPath> TrackMapGauge::lap_paths(bool* mismatch) const {
  std::vector<LapPath> out;
  if (mismatch) *mismatch = false;
  const auto* lats = data_of(LATITUDE);
  const auto* lons = data_of(LONGITUDE);
  if (!lats || !lons) return out;
  const std::size_t laps = std::min(lats->size(), lons->size());
  for (std::size_t i = 0; i < laps; ++i) {
    const ChannelData& lat = *(*lats)[i];
    const ChannelData& lon = *(*lons)[i];
    const SourceRef* a = source_ref_of(lat);
    const SourceRef* b = source_ref_of(lon);
    if (!a || !b || !(*a == *b)) {
      if (mismatch) *mismatch = true;
      return {};
    }
    LapPath p{*a, {}, {}};
    const std::size_t n = std::min(track_count(lat), track_count(lon));
    for (std::size_t s = 0; s < n; ++s) {
      const auto la = track_value(lat, s), lo = track_value(lon, s);
      // A sample without a fix has no point on the path.
      if (!la || !lo) continue;
      p.points.emplace_back(*la, *lo);
      // Remembers which sample the point came from. If sample 1 has no fix, the points belong to
      // samples 0, 2, 3, and heat_values needs that to pick matching values.
      p.samples.push_back(s);
    }
    out.push_back(std::move(p));
  }
  return out;
}

// ---- venue choice ----

std::vector<std::string> TrackMapGauge::remembered_selections() {
  std::vector<std::string> ids;
  if (!settings()) return ids;
  VelquistUserPrefs& prefs = settings()->userPrefs();
  prefs.init_pref_section(PREFS_SECTION);
  for (const std::string& id : prefs.get_pref_list(PREFS_SECTION, PREFS_SELECTIONS)) {
    // Drops repeats but keeps the stored order, in which select_track puts the latest pick last.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// Returns whether a venue was found for the laps' positions, and shows it if it is not the current
// one. On the way it updates the remembered picks in the preferences and stores the laps' centre
// in the configuration. Among the venues near that centre a remembered one wins, then the
// dashboard's pick, then the first in the list. When nothing is found, current_track_ stays as it
// was.
bool TrackMapGauge::select_track() {
  TrackManager* catalogue = track_manager();
  std::vector<std::string> remembered = remembered_selections();
  const auto chosen_id = get_selected_trackmap_id();
  if (catalogue && chosen_id) {
    if (const auto chosen = catalogue->get_track_by_id(*chosen_id)) {
      // A venue picked in the Track tab replaces any earlier pick near it.
      if (const auto reference = chosen->centerpoint()) {
        // One pick is kept per neighbourhood: with A, B, C remembered and D chosen near B, the
        // list becomes A, C, D.
        for (const TrackMap& near : catalogue->find_nearby_tracks(*reference)) {
          if (!near.track_id) continue;
          remembered.erase(std::remove(remembered.begin(), remembered.end(), *near.track_id), remembered.end());
        }
      }
      // Removed before being added, so the id occurs once and moves to the end.
      remembered.erase(std::remove(remembered.begin(), remembered.end(), *chosen_id), remembered.end());
      remembered.push_back(*chosen_id);
    }
  }
  remembered.erase(std::remove(remembered.begin(), remembered.end(), std::string()), remembered.end());
  if (settings()) settings()->userPrefs().set_pref_list(PREFS_SECTION, PREFS_SELECTIONS, remembered);

  std::vector<double> lats, lons;
  for (const LapPath& p : lap_paths()) {
    for (const GeoPoint& g : p.points) {
      lats.push_back(g.latitude);
      lons.push_back(g.longitude);
    }
  }
  if (lats.empty()) {
    vlog::info("TrackMapGauge: no positions to find the track from");
    return false;
  }
  // The middle value of each sorted axis is the centre, which a few stray fixes hardly move:
  // latitudes 0, 45.1, 45.2 give 45.1, where a mean would give about 30. The axes are sorted
  // apart, so the centre need not be a point of any lap.
  std::sort(lats.begin(), lats.end());
  std::sort(lons.begin(), lons.end());
  const GeoPoint centre(lats[lats.size() / 2], lons[lons.size() / 2]);
  // Written into the page's own configuration tree, so it is stored with the page.
  if (gauge_config()) {
    Json& doc = gauge_config().get();
    // Both levels are made into objects first, so the centre can be set whatever the configuration
    // held before.
    if (!doc.is_object()) doc = Json::object();
    if (!doc.contains("Track") || !doc["Track"].is_object()) doc["Track"] = Json::object();
    doc["Track"]["last_center"] = Json::array({centre.latitude, centre.longitude});
  }

  std::optional<TrackMap> found;
  // A centre with either coordinate at exactly 0 is not looked up.
  if (catalogue && centre.latitude != 0 && centre.longitude != 0) {
    const std::vector<TrackMap> nearby = catalogue->find_nearby_tracks(centre);
    // Goes by the order of the nearby list, not by that of the remembered picks: the first nearby
    // venue that was ever picked wins.
    for (const TrackMap& t : nearby) {
      if (t.track_id && std::find(remembered.begin(), remembered.end(), *t.track_id) != remembered.end()) {
        found = t;
        break;
      }
    }
    // Next the venue the dashboard's track set-up chose last, then the newest one nearby.
    const std::string dashboard_pick = settings() ? settings()->userPrefs().get_last_selected_track_id() : "";
    for (const TrackMap& t : nearby) {
      // An empty id or "0" counts as no pick, and a venue already found is kept.
      if (found || dashboard_pick.empty() || dashboard_pick == "0") break;
      if (t.track_id == dashboard_pick) found = t;
    }
    if (!found && !nearby.empty()) found = nearby.front();
  }
  if (!found) {
    vlog::info("TrackMapGauge: no track near {},{}", centre.latitude, centre.longitude);
    return false;
  }
  // The same venue is only redrawn, which spares a title change and a current_trackChanged signal
  // on each refresh.
  if (!current_track_ || !(current_track_->track_id == found->track_id)) {
    show_track(*found);
  } else {
    view_->redraw_track();
  }
  return true;
}

void TrackMapGauge::show_track(const TrackMap& track) {
  view_->setTrackPoints(track.map_points);
  view_->set_sector_points(track.sector_points);
  view_->set_start_point(track.start_finish_point);
  view_->set_finish_point(track.finish_point);
  set_title(QString::fromStdString(track.full_name()));
  // Set before the signal, so that its receivers already read the new venue.
  current_track_ = track;
  emit current_trackChanged();
}

void TrackMapGauge::set_unknown_track(bool unknown) {
  // Returning on an equal value keeps the signal to real changes.
  if (unknown == unknown_track_) return;
  unknown_track_ = unknown;
  emit unknown_trackChanged();
}

void TrackMapGauge::set_heat(bool shown, const QString& title, double min, double max) {
  if (shown == has_heat_ && title == heat_title_ && min == heat_min_ && max == heat_max_) return;
  has_heat_ = shown;
  heat_title_ = title;
  heat_min_ = min;
  heat_max_ = max;
  emit heatChanged();
}

// ---- drawing ----

void TrackMapGauge::refresh_view() {
  // Rebuilds everything from gauge_data_. The unknown-track flag is taken back first and set again
  // at the end only if laps were drawn without a venue, which also lets update_data search once
  // more.
  set_unknown_track(false);
  select_track();
  view_->clear_markers();
  view_->clear_paths();
  view_->clear_heat_values();

  if (!data_of(LATITUDE) || !data_of(LONGITUDE)) {
    std::string held;
    for (const auto& [channel, list] : gauge_data_) held += (held.empty() ? "" : ",") + channel;
    vlog::info("TrackMapGauge: no position data; channels held: {}", held);
    return;
  }
  bool mismatch = false;
  const std::vector<LapPath> paths = lap_paths(&mismatch);
  if (mismatch) {
    // The markers and paths are already cleared by now, so the map shows no laps until the two
    // channels agree.
    vlog::warning("TrackMapGauge: latitude and longitude data of different laps");
    return;
  }

  // Heat: one scale over every lap's range.
  const std::string heat_channel = heat_channel_name();
  const auto* heat = data_of(heat_channel);
  if (heat && !heat->empty()) {
    double lo = 0, hi = 0;
    // Starts the range from the first lap's own limits. Starting from 0 would stretch a range of
    // 80..120 to 0..120.
    bool first = true;
    for (const auto& d : *heat) {
      const GaugeOverrides o = select_overrides(*d, "Heat");
      lo = first ? o.minval : std::min(lo, o.minval);
      hi = first ? o.maxval : std::max(hi, o.maxval);
      first = false;
    }
    view_->set_heat_range(lo, hi);
    for (const LapPath& p : paths) {
      // A lap without data for the heat channel gets no heat values but is still drawn below.
      if (auto values = heat_values(p)) view_->add_heat_values(lap_key(p.lap), *values);
    }
    set_heat(true, QString::fromStdString(heat_channel), lo, hi);
  } else {
    if (!heat_channel.empty()) vlog::info("TrackMapGauge: no data for the heat channel {}", heat_channel);
    set_heat(false, {}, 0, 0);
  }

  // A single lap gets the fixed colour name "Position" instead of its own key. The number of laps
  // is read from the first channel held.
  const bool one_lap = gauge_data_.empty() || gauge_data_.begin()->second.size() == 1;
  bool drawn = false;
  for (const LapPath& p : paths) {
    Rgba c{1, 1, 1, 1};
    if (color_sequence()) c = color_sequence()->get_color(one_lap ? std::string("Position") : color_key(p.lap));
    const std::string key = lap_key(p.lap);
    view_->add_marker(key, track_qcolor(c));
    view_->add_path(key, p.points, track_qcolor(c));
    drawn = drawn || !p.points.empty();
  }
  // Laps drawn where no venue is known: as on live data, the placeholder track stays off the real trace.
  if (drawn && !current_track_) set_unknown_track(true);
}

// The setting may be a plain string or a list, of which the first entry counts. An empty result
// means no heat.
std::string TrackMapGauge::heat_channel_name() const {
  if (!gauge_config().exists()) return {};
  const Json& c = json::get_or_null(json::get_or_null(gauge_config().get(), "Heat"), "channel");
  if (c.is_string()) return c.get<std::string>();
  if (c.is_array() && !c.empty() && c[0].is_string()) return c[0].get<std::string>();
  return {};
}

std::optional<std::vector<double>> TrackMapGauge::heat_values(const LapPath& path) const {
  const auto hd = lap_data(heat_channel_name(), path.lap);
  if (!hd) return std::nullopt;
  // One heat value per path point: the sample each point came from.
  std::vector<double> values;
  values.reserve(path.samples.size());
  // A missing value becomes NaN rather than being left out, so the list stays as long as the path
  // and each value keeps its point.
  for (std::size_t s : path.samples) values.push_back(track_value(*hd, s).value_or(std::nan("")));
  return values;
}

// Adds live samples to a lap without a full refresh. The buffers already hold the new samples, so
// the last appended ones are the fresh part. A batch without any fix changes nothing on the map.
void TrackMapGauge::update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) {
  const auto lat = lap_data(LATITUDE, source_ref);
  const auto lon = lap_data(LONGITUDE, source_ref);
  if (!lat || !lon) return;
  const std::size_t n = std::min(track_count(*lat), track_count(*lon));
  Path fresh;
  // With 100 samples and 3 appended this starts at 97. The comparison avoids an unsigned
  // wrap-around when more were appended than the buffer holds.
  for (std::size_t s = n > appended ? n - appended : 0; s < n; ++s) {
    const auto la = track_value(*lat, s), lo = track_value(*lon, s);
    if (la && lo) fresh.emplace_back(*la, *lo);
  }
  if (fresh.empty()) return;
  const std::string key = lap_key(source_ref);
  const TrackMapView::TrackPath* shown = view_->get_path(key);
  if (has_heat_ && shown && lap_data(heat_channel_name(), source_ref)) {
    // A heat path is coloured point by point from the samples: it is laid again from the buffer as it is
    // now (the view extends only plain lines).
    const QColor color = shown->color;
    for (const LapPath& p : lap_paths()) {
      if (!(p.lap == source_ref)) continue;
      // The colour was copied out beforehand because shown points into the view, whose path is
      // being laid anew here.
      view_->add_path(key, p.points, color);
      if (auto values = heat_values(p)) view_->add_heat_values(key, *values);
    }
  } else {
    view_->append_path(key, fresh);
    if (removed > 0) view_->remove_points_from_path(key, removed);
  }
  // The search runs only until a venue is found or the track is marked unknown; without that flag
  // it would be repeated for each batch of live samples.
  if (!current_track_ && !unknown_track_ && !select_track()) {
    vlog::info("TrackMapGauge: no track known at {},{}", fresh.back().latitude, fresh.back().longitude);
    set_unknown_track(true);
    set_title(NO_TRACK_SELECTED_MSG);
  }
}

void TrackMapGauge::update_data_index(const SourceRef& source_ref, long long index) {
  const auto lat = lap_data(LATITUDE, source_ref);
  const auto lon = lap_data(LONGITUDE, source_ref);
  // A lap not shown keeps every marker where it is.
  if (!lat || !lon) return;
  // An index past the data is a caller's error and throws, while a sample without a fix just
  // leaves the marker where it is.
  if (index < 0 || std::size_t(index) >= track_count(*lat) || std::size_t(index) >= track_count(*lon))
    throw std::out_of_range("TrackMapGauge: data index " + std::to_string(index) + " beyond the lap's data");
  const auto la = track_value(*lat, std::size_t(index)), lo = track_value(*lon, std::size_t(index));
  if (!la || !lo) return;
  const auto pos = view_->update_marker(lap_key(source_ref), GeoPoint(*la, *lo));
  // Only a map zoomed in beyond the threshold follows the marker. In a gauge 400 wide, a marker at
  // x = 300 moves the holder to 200 - 300 = -100, which brings it to the middle.
  if (zoom_scale_ > RECENTER_THRESHOLD && pos) holder_->setPosition(QPointF(width() / 2 - pos->x(), height() / 2 - pos->y()));
}

// The samples in gauge_data_ are not touched here, so a later refresh_view draws from whatever
// they then hold.
void TrackMapGauge::clear_data(const SourceRef& source_ref) { view_->clear_path(lap_key(source_ref)); }

// ---- zoom ----

void TrackMapGauge::set_zoom_scale(double zoom) {
  // Without a change there is no new layout and no signal.
  if (zoom == zoom_scale_) return;
  zoom_scale_ = zoom;
  view_->set_marker_scale(std::min(0.7, 1.0 / zoom_scale_));
  layout_view();
  emit zoom_scaleChanged();
}

void TrackMapGauge::layout_view() {
  const double w = width(), h = height();
  container_->setSize(QSizeF(w, h));
  holder_->setSize(QSizeF(w, h));
  // The map is fitted above the title strip, so the venue's name (or "No track selected") never lies
  // over the laps.
  const double mh = h * (1 - TITLE_HEIGHT_SHARE);
  const double vw = w * zoom_scale_, vh = mh * zoom_scale_;
  view_->setSize(QSizeF(vw, vh));
  // Keeps the enlarged view centred: at width 400 and zoom 2 it is 800 wide and starts at -200.
  view_->setPosition(QPointF(-(vw - w) / 2, -(vh - mh) / 2));
  // Takes back the shift made while following a marker. The comparison is exact, which works for
  // stepped zooming because zoom_stepped rounds the drift away.
  if (zoom_scale_ == 1.0) holder_->setPosition(QPointF(0, 0));
  update_zoom_buttons();
}

void TrackMapGauge::update_zoom_buttons() {
  if (is_mobile_platform()) return;
  const bool in = zoom_scale_ < MAX_ZOOM;
  const bool out = zoom_scale_ > MIN_ZOOM;
  // The buttons are set before the early return below, so buttons made later get their state even
  // if the two flags have not changed. Until create_option_buttons has run, the pointers are null.
  if (zoom_in_button_) zoom_in_button_->setEnabled(in);
  if (zoom_out_button_) zoom_out_button_->setEnabled(out);
  if (in == zoom_in_enabled_ && out == zoom_out_enabled_) return;
  zoom_in_enabled_ = in;
  zoom_out_enabled_ = out;
  emit zoom_buttonsChanged();
}

void TrackMapGauge::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  BaseGauge::geometryChange(new_geometry, old_geometry);
  layout_view();
}

void TrackMapGauge::zoom_in(bool unlimited) {
  // The button stops at the maximum; the wheel does not.
  if (!unlimited && zoom_scale_ >= MAX_ZOOM) return;
  set_zoom_scale(zoom_stepped(zoom_scale_ + ZOOM_STEP));
}

// Rounding comes before the limit, so the zoom never ends below MIN_ZOOM.
void TrackMapGauge::zoom_out() { set_zoom_scale(std::max(MIN_ZOOM, zoom_stepped(zoom_scale_ - ZOOM_STEP))); }

void TrackMapGauge::center() { set_zoom_scale(MIN_ZOOM); }

void TrackMapGauge::pinch_begin(double distance) {
  pinch_start_ = distance;
  pinch_last_delta_ = 0;
}

void TrackMapGauge::pinch_move(double distance) {
  // Measured from the start of the pinch, so only the part not yet applied is added: totals of 0.1
  // and then 0.25 add 0.1 and then 0.15. The width enters squared, so the same finger movement
  // zooms more in a wider gauge.
  const double delta = (distance - pinch_start_) * width() * width() * PINCH_FACTOR;
  set_zoom_scale(std::max(MIN_ZOOM, zoom_scale_ + delta - pinch_last_delta_));
  pinch_last_delta_ = delta;
}

void TrackMapGauge::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy < 0) {
    zoom_in(true);
  } else if (dy > 0) {
    zoom_out();
  } else {
    // A wheel event without vertical movement is left for other items.
    event->ignore();
    return;
  }
  event->accept();
}

// touches_ holds the ids of fingers that went down inside the gauge, so one that slides in from
// outside never takes part. Two held fingers make a pinch, unless the gauge is being dragged.
void TrackMapGauge::touchEvent(QTouchEvent* event) {
  const auto& points = event->points();
  for (const auto& p : points) {
    if (p.state() == QEventPoint::Pressed && contains(p.position())) touches_.insert(p.id());
    if (p.state() == QEventPoint::Released) touches_.erase(p.id());
  }
  // Collected after the releases above are taken out, so a lifted finger no longer counts.
  std::vector<QPointF> held;
  for (const auto& p : points) {
    if (touches_.count(p.id())) held.push_back(p.position());
  }
  // Reads the first two held points, so it may be called only inside the branch that has checked
  // for two.
  const auto distance = [&] { return std::hypot(held[0].x() - held[1].x(), held[0].y() - held[1].y()); };
  if (held.size() >= 2 && !is_dragging()) {
    bool second_down = false;
    for (const auto& p : points) second_down = second_down || (p.state() == QEventPoint::Pressed && touches_.count(p.id()));
    // A newly pressed finger sets a new starting distance; without it the zoom would jump by the
    // change since an older pinch.
    if (second_down) {
      pinch_begin(distance());
    } else if (event->touchPointStates() & QEventPoint::Updated) {
      pinch_move(distance());
    }
  }
  if (event->touchPointStates() & QEventPoint::Released) pinch_end();
  // A single finger belongs to the host (dragging the gauge, the gear panel).
  if (touches_.size() < 2 && event->type() == QEvent::TouchBegin) {
    event->ignore();
    // Qt sends no further events for a touch whose begin was ignored, so its release would never
    // arrive to remove the id.
    touches_.clear();
    return;
  }
  event->accept();
}

// ---- option bar ----

QList<QQuickItem*> TrackMapGauge::create_option_buttons() {
  QList<QQuickItem*> buttons;
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) return buttons;
  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/GaugeIconButton.qml")));
  auto make = [&](char32_t glyph, const char* name, const char* slot) -> QQuickItem* {
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
      vlog::error("TrackMapGauge: cannot build an option button: {}", component.errorString().toStdString());
      return nullptr;
    }
    // Without this the QML engine could garbage-collect the button while the gauge still holds a
    // pointer to it.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setObjectName(QString::fromLatin1(name));
    item->setProperty("text", QString::fromUcs4(&glyph, 1));
    // The item's type is defined in QML, so its clicked signal is known only by name at run time,
    // hence the string form of connect.
    connect(item, SIGNAL(clicked()), this, slot);
    buttons.push_back(item);
    return item;
  };
  make(0xF78C, "track_map_center", SLOT(center()));
  if (!is_mobile_platform()) {
    zoom_in_button_ = make(0xF00E, "track_map_zoom_in", SLOT(zoom_in()));
    zoom_out_button_ = make(0xF010, "track_map_zoom_out", SLOT(zoom_out()));
    // The new buttons start with the state that fits the current zoom.
    update_zoom_buttons();
  }
  // The host's bar that receives the buttons fades in on interaction and out when idle.
  if (!overlay_ && !buttons.isEmpty()) {
    // Created once and kept, so building the buttons again does not attach a second behaviour.
    overlay_ = new AutoHideWidgetBehavior(this);
    overlay_->attach(this);
    overlay_->_set_parent_widget_to_fade(buttons.front());
  }
  return buttons;
}

void TrackMapGauge::destroy_gauge() {
  // There is no overlay if no option button was ever built.
  if (overlay_) overlay_->disable_interaction_behavior();
}

}  // namespace velquist
