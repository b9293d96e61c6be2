/*
 * Leads the user from a position to a finished track: picking a nearby one, or walking a new one
 * and naming it. TrackBuilderView switches the screens and owns the single track_ that the map
 * creator and the customization screen both edit by reference, so it has to outlive them. The map
 * creator records points from a GeoProvider between start and finish, then hands over with
 * on_trackmap_complete; naming ends with on_track_customized. Each way out goes through
 * complete(), which carries the track or nothing if the user declined.
 */
#include "widgets/tracks/track_builder.h"

#include "tracks/track_manager.h"
#include "util/field_filters.h"
#include "util/log.h"
#include "util/resources.h"
#include "widgets/tracks/track_map_view.h"

#include <QJsonDocument>

namespace velquist {

// ---- TrackMapCreatorScreen ----

TrackMapCreatorScreen::TrackMapCreatorScreen(TrackMap& track, QString track_type, std::unique_ptr<GeoProvider> provider,
                                             QObject* parent)
    : QObject(parent), track_(track), track_type_(std::move(track_type)), provider_(std::move(provider)) {
  // The factory may give no provider. The screen then still works, but only gets points from
  // direct calls of on_location.
  if (provider_) {
    connect(provider_.get(), &GeoProvider::on_location, this, [this](const GeoPoint& p) { on_location(p, true); });
    connect(provider_.get(), &GeoProvider::on_internal_gps_available, this, [this](bool available) {
      if (!available) emit toast(QStringLiteral("Could not activate internal GPS on this device"));
    });
    connect(provider_.get(), &GeoProvider::on_gps_source, this, [this](int source) {
      if (source == GeoProvider::GPS_SOURCE_VELQUIST) emit toast(QStringLiteral("GPS Source: Velquist"));
      if (source == GeoProvider::GPS_SOURCE_INTERNAL) emit toast(QStringLiteral("GPS source: this device"));
    });
  }
  // The indicators fall back once right after the screen is built.
  linger_ = frame_clock().schedule_once([this](double) { indicators_inactive(); }, STATUS_LINGER_DURATION_SEC);
  update_buttons();
}

TrackMapCreatorScreen::~TrackMapCreatorScreen() { cleanup(); }

// Runs when the builder replaces or cleans up the screen and again from the destructor, so each
// step has to bear repeating. The timer is cancelled because its callback captures this.
void TrackMapCreatorScreen::cleanup() {
  if (linger_) linger_->cancel();
  linger_.reset();
  if (provider_) provider_->shutdown();
}

void TrackMapCreatorScreen::set_minimum_travel_distance(double m) {
  if (m == minimum_travel_distance_) return;
  minimum_travel_distance_ = m;
  emit minimum_travel_distanceChanged();
}

void TrackMapCreatorScreen::set_map_view(TrackMapView* view) {
  if (map_view_ == view) return;
  map_view_ = view;
  emit map_viewChanged();
  // A view attached in mid-walk gets all that has been recorded so far; with a null view redraw
  // does nothing.
  redraw();
}

QString TrackMapCreatorScreen::info_text() const {
  if (!current_point_) return QStringLiteral("Waiting for GPS");
  if (!track_.start_finish_point) return QStringLiteral("Go to start line and press Start!");
  return QString();
}

QString TrackMapCreatorScreen::help_text() const {
  const auto& start = track_.start_finish_point;
  if (current_point_ && start && current_point_->dist_pythag(*start) < MINIMUM_TARGET_SEPARATION_METERS) {
    return QStringLiteral("Now start your track walk. You can optionally mark sector points as you go");
  }
  return QString();
}

void TrackMapCreatorScreen::on_location(const GeoPoint& point, bool from_provider) {
  current_point_ = point;
  // Recording starts with restart(), which sets view_start_, and stops at finished_. Distance is
  // measured from the last recorded point, not the last fix: with a minimum of 5, fixes at 0, 3
  // and 6 metres along a line record 0 and 6.
  if (view_start_ && !finished_ &&
      (!last_point_ || last_point_->dist_pythag(point) >= minimum_travel_distance_)) {
    track_.map_points.push_back(point);
    last_point_ = point;
    redraw();
  }
  update_buttons();
  // Only fixes from the provider light the indicators. Each one restarts the timer, so they go out
  // STATUS_LINGER_DURATION_SEC after the latest fix.
  if (!from_provider) return;
  if (linger_) linger_->cancel();
  internal_color_ = provider_ && provider_->location_source_internal() ? INTERNAL_ACTIVE_COLOR : INTERNAL_INACTIVE_COLOR;
  gps_color_ = GPS_ACTIVE_COLOR;
  emit indicatorsChanged();
  linger_ = frame_clock().schedule_once([this](double) { indicators_inactive(); }, STATUS_LINGER_DURATION_SEC);
}

void TrackMapCreatorScreen::indicators_inactive() {
  gps_color_ = GPS_INACTIVE_COLOR;
  internal_color_ = INTERNAL_INACTIVE_COLOR;
  emit indicatorsChanged();
}

void TrackMapCreatorScreen::update_buttons() {
  const auto& start = track_.start_finish_point;
  const std::optional<GeoPoint> last_sector =
      track_.sector_points.empty() ? std::nullopt : std::optional<GeoPoint>(track_.sector_points.back());
  const bool placed = start && current_point_;
  const double sep = MINIMUM_TARGET_SEPARATION_METERS;
  // A sector point needs the minimum distance from the previous sector, or from the start if there
  // is none. finished_ is tested besides finish_point because a finished circuit has no finish
  // point.
  sector_enabled_ = placed && current_point_->dist_pythag(last_sector ? *last_sector : *start) >= sep &&
                    !track_.finish_point && !finished_;
  // Finishing needs the distance from both the start and the last sector. If the minimum were 10,
  // standing 12 from the start but 4 from the last sector would disable both buttons.
  finish_enabled_ = placed && current_point_->dist_pythag(*start) >= sep &&
                    !(last_sector && current_point_->dist_pythag(*last_sector) < sep);
  // A circuit without sectors may finish right beside its start; press_finish then asks before
  // making a minimal track.
  if (start && track_type_ == TrackBuilderView::TRACK_TYPE_CIRCUIT && track_.sector_points.empty()) finish_enabled_ = true;
  start_enabled_ = current_point_.has_value();
  emit buttonsChanged();
}

void TrackMapCreatorScreen::redraw() {
  if (!map_view_) return;
  map_view_->setTrackPoints(track_.map_points);
  map_view_->set_sector_points(track_.sector_points);
  map_view_->set_start_point(view_start_);
  map_view_->set_finish_point(view_finish_);
}

void TrackMapCreatorScreen::ask(const QString& title, const QString& message, std::function<void()> on_ok) {
  // Holds one question at a time: a second ask replaces the action of the first.
  pending_ok_ = std::move(on_ok);
  emit confirm_requested(title, message);
}

void TrackMapCreatorScreen::answer_confirm(bool ok) {
  // The action is taken out before it runs, so it could itself ask a new question without having
  // that one wiped afterwards. Declining drops it.
  auto action = std::move(pending_ok_);
  pending_ok_ = nullptr;
  if (ok && action) action();
}

void TrackMapCreatorScreen::press_start() {
  if (!current_point_) return;
  // Asks only when there is something to lose, that is, more than the single point restart()
  // itself records.
  if (track_.map_points.size() > 1 && track_.start_finish_point) {
    ask(QStringLiteral("Restart"), QStringLiteral("Restart Track Map?"), [this] { restart(); });
  } else {
    restart();
  }
}

void TrackMapCreatorScreen::restart() {
  if (!current_point_) return;
  finished_ = false;
  track_.map_points.clear();
  track_.sector_points.clear();
  track_.finish_point.reset();
  track_.start_finish_point = current_point_;
  view_start_ = current_point_;
  view_finish_.reset();
  // The start is also the first map point, which finish_walk relies on to close a circuit.
  // last_point_ follows it so that the next fix is measured from here.
  track_.map_points.push_back(*current_point_);
  last_point_ = current_point_;
  update_buttons();
  redraw();
}

void TrackMapCreatorScreen::press_sector() {
  if (!sector_enabled_) return;
  track_.sector_points.push_back(*current_point_);
  redraw();
  update_buttons();
}

void TrackMapCreatorScreen::press_finish() {
  // The button has two roles: the first press ends the walk, and a press after that hands the
  // track over. This test comes first because finishing does not clear finish_enabled_.
  if (finished_) {
    emit on_trackmap_complete();
    return;
  }
  if (!finish_enabled_) return;
  const bool circuit = track_type_ == TrackBuilderView::TRACK_TYPE_CIRCUIT;
  if (circuit && current_point_->dist_pythag(*track_.start_finish_point) < MINIMUM_TARGET_SEPARATION_METERS) {
    ask(QStringLiteral("Confirm"),
        QStringLiteral("There's no track map - create a minimal track with just start/finish defined?"),
        [this] { finish_walk(); });
    return;
  }
  finish_walk();
}

void TrackMapCreatorScreen::finish_walk() {
  if (!current_point_ || finished_) return;
  // The end of the walk is recorded even if it lies within the minimum travel distance of the last
  // point. A circuit then repeats its first point: A, B, C finished at D becomes A, B, C, D, A.
  // Other types keep the end as finish_point instead.
  track_.map_points.push_back(*current_point_);
  if (track_type_ == TrackBuilderView::TRACK_TYPE_CIRCUIT) {
    track_.map_points.push_back(track_.map_points.front());
  } else {
    track_.finish_point = current_point_;
    view_finish_ = current_point_;
  }
  redraw();
  // Set before update_buttons, which needs it to disable the sector button on a circuit.
  finished_ = true;
  update_buttons();
}

// ---- TrackCustomizationScreen ----

TrackCustomizationScreen::TrackCustomizationScreen(TrackMap& track, QObject* parent) : QObject(parent), track_(track) {
  // Each new screen puts the default name into the shared track, replacing the name it had.
  track_.name = DEFAULT_TRACK_NAME.toStdString();
}

void TrackCustomizationScreen::set_track_name(const QString& name) {
  if (track_name() == name) return;
  track_.name = fields::first_chars(name, 60).toStdString();
  emit track_nameChanged();
}

void TrackCustomizationScreen::set_track_configuration(const QString& configuration) {
  if (track_configuration() == configuration) return;
  track_.configuration = fields::first_chars(configuration, 60).toStdString();
  emit track_configurationChanged();
}

QVariantMap TrackCustomizationScreen::track_variant() const {
  // Goes through JSON text so that Qt's parser turns nested objects and arrays into maps and lists
  // QML can read.
  return QJsonDocument::fromJson(QByteArray::fromStdString(track_.to_dict().dump())).toVariant().toMap();
}

void TrackCustomizationScreen::finish() {
  // The user may have emptied the field, so the default name is put back before the track is
  // handed on.
  if (track_.name.empty()) set_track_name(DEFAULT_TRACK_NAME);
  emit on_track_customized();
}

// ---- TrackBuilderView ----

TrackBuilderView::TrackBuilderView(LgxApi* vq_api, DataBus* databus, TrackManager* track_manager,
                                   std::optional<GeoPoint> current_point, bool prompt_track_creation,
                                   ProviderFactory provider_factory, QObject* parent)
    : QObject(parent),
      vq_api_(vq_api),
      databus_(databus),
      track_manager_(track_manager),
      current_point_(current_point),
      prompt_track_creation_(prompt_track_creation),
      provider_factory_(std::move(provider_factory)),
      track_(TrackMap::create_new()) {
  track_.custom = true;
  // The default factory gives null when the API or the data bus is missing. It captures this, so
  // it must not be used after the builder is gone.
  if (!provider_factory_) {
    provider_factory_ = [this]() -> std::unique_ptr<GeoProvider> {
      if (!vq_api_ || !databus_) return nullptr;
      return std::make_unique<GeoProvider>(*vq_api_, *databus_);
    };
  }
}

TrackBuilderView::~TrackBuilderView() { cleanup(); }

void TrackBuilderView::go(const QString& screen, const QString& title) {
  // Title and screen are stored before their signals, so a receiver that reads them back gets the
  // new values. The signals go out even when the screen stays the same.
  title_ = title;
  emit on_title(title);
  if (current_screen_ != screen) current_screen_ = screen;
  emit progressChanged();
  emit on_progress(screen);
}

void TrackBuilderView::start() {
  // Without a position or a track manager the search is skipped and the user goes on to create a
  // track.
  const bool nearby =
      current_point_ && track_manager_ && !track_manager_->find_nearby_tracks(*current_point_).empty();
  if (!nearby) {
    if (prompt_track_creation_) {
      go(QStringLiteral("intro"), QStringLiteral("Create a new track?"));
    } else {
      go(QStringLiteral("track_type"), QStringLiteral("Select a track type"));
    }
    return;
  }
  existing_ = std::make_unique<TracksBrowser>();
  existing_->set_multi_select(false);
  existing_->set_current_location(current_point_);
  existing_->set_track_manager(track_manager_);
  connect(existing_.get(), &TracksBrowser::on_selected_tracks_updated, this, [this](const QStringList& ids) {
    // Only the first selected id counts, and one the manager does not find leaves the screen open.
    // track_manager_ cannot be null here, as nearby required it.
    if (ids.isEmpty()) return;
    if (auto track = track_manager_->get_track_by_id(ids.front().toStdString())) complete(track);
  });
  go(QStringLiteral("existing"), QStringLiteral("Select an existing track"));
}

void TrackBuilderView::on_track_creation_prompt(bool create) {
  if (create) {
    go(QStringLiteral("track_type"), QStringLiteral("Select a track type"));
  } else {
    complete(std::nullopt);
  }
}

void TrackBuilderView::on_track_type_selected(const QString& type) {
  // The old screen's provider is shut down first, because the new screen and its provider are
  // built before the assignment destroys the old one.
  if (map_creator_) map_creator_->cleanup();
  map_creator_ = std::make_unique<TrackMapCreatorScreen>(track_, type, provider_factory_());
  connect(map_creator_.get(), &TrackMapCreatorScreen::on_trackmap_complete, this, [this] {
    // Built only now, once the walk is complete, and wired before go() shows it.
    customization_ = std::make_unique<TrackCustomizationScreen>(track_);
    connect(customization_.get(), &TrackCustomizationScreen::on_track_customized, this, [this] { complete(track_); });
    go(QStringLiteral("track_customization"), QStringLiteral("Name your track"));
  });
  go(QStringLiteral("map_creator"), QStringLiteral("Build your track"));
}

void TrackBuilderView::complete(const std::optional<TrackMap>& track) {
  emit track_completed(track.has_value());
  on_track_complete(track);
}

QUrl TrackBuilderView::picture(const QString& file) const {
  return QUrl::fromLocalFile(QString::fromStdString(resource_path("trackmap/" + file.toStdString()).string()));
}

void TrackBuilderView::cleanup() {
  if (map_creator_) map_creator_->cleanup();
}

}  // namespace velquist
