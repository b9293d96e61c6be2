/*
 * Leads the user through recalculating a session's laps: it loads the recorded positions, lets a
 * track be chosen, and runs the lap timer on it. build() requests the points, on_points() opens
 * the tabs they allow, and recalculate() adds the progress tab. A nearby track and a custom one
 * both end up in selected_track_, so the latest choice counts. The maps can be attached at any
 * moment, because the state is kept here and drawn again when a map arrives.
 */
#include "views/sessions/recalculate_laps_view.h"

#include <QVariantMap>

#include "datastore/datastore.h"
#include "tracks/track_manager.h"
#include "util/frame_clock.h"
#include "util/log.h"

#include <algorithm>

namespace velquist {

RecalculateLapsView::RecalculateLapsView(std::int64_t session_id, DataStore& store, const TrackManager* tracks,
                                         Toast toast, FrameClock* clock, QObject* parent)
    : QObject(parent),
      session_id_(session_id),
      store_(store),
      tracks_(tracks),
      toast_(std::move(toast)),
      clock_(clock),
      custom_track_(TrackMap::create_new()) {
  (clock_ ? *clock_ : frame_clock()).next_frame(life_.guard([this](double) { build(); }));
}

RecalculateLapsView::~RecalculateLapsView() {
  // Cut before the cancel, so a callback set off by it no longer reaches this object.
  life_.cut();
  if (laptimer_) laptimer_->cancel();
}

// If the request throws before points arrive, the user gets a toast, tabs_ stays empty and
// initialized_ stays false.
void RecalculateLapsView::build() {
  laptimer_ = std::make_unique<DatastoreLapTimer>(session_id_, store_, clock_);
  try {
    laptimer_->get_points(life_.guard([this](const DatastoreLapTimer::Points& raw) { on_points(raw); }));
  } catch (const std::exception& e) {
    if (toast_) toast_(QStringLiteral("Cannot recalculate: ") + QString::fromStdString(e.what()));
  }
}

void RecalculateLapsView::on_points(const DatastoreLapTimer::Points& raw) {
  points_.clear();
  for (const auto& [lat, lon] : raw) {
    // A zero in either coordinate drops the point, so the later code works on points_ and not on
    // the raw list.
    if (lat != 0 && lon != 0) points_.emplace_back(lat, lon);
  }
  if (!points_.empty()) {
    // The middle by count, not by distance: of 5 points it is index 2. It stands for the whole
    // session in the search for nearby tracks.
    mid_point_ = points_[points_.size() / 2];
    if (tracks_) nearby_ = tracks_->find_nearby_tracks(*mid_point_);
    if (!nearby_.empty()) tabs_ << TRACK_SELECTOR;
  }
  // Added even when there are no points, so tabs_.first() below has something to return. The track
  // selector, if present, comes before it and is opened first.
  tabs_ << CUSTOM_STARTFINISH;
  initialized_ = true;
  emit changed();
  enter_tab(tabs_.first());
}

void RecalculateLapsView::enter_tab(const QString& key) {
  if (!tabs_.contains(key)) return;
  current_tab_ = key;
  emit changed();
  if (key == TRACK_SELECTOR) {
    // The custom tab is prepared after a delay and only until that has worked once. Entering twice
    // within the delay does no harm, as on_custom_enter() checks custom_ready_ again.
    selector_entered_ = true;
  } else if (key == CUSTOM_STARTFINISH && !custom_ready_) {
    (clock_ ? *clock_ : frame_clock()).schedule_once(life_.guard([this](double) { on_custom_enter(); }),
                                                     CUSTOM_ENTER_DELAY);
  }
}

QVariantList RecalculateLapsView::nearby_track_rows() const {
  QVariantList rows;
  for (const TrackMap& t : nearby_) {
    rows << QVariantMap{{"track_id", QString::fromStdString(t.track_id.value_or(""))},
                        {"name", QString::fromStdString(t.name)}};
  }
  return rows;
}

// Only the first id counts. One that matches no nearby track leaves the earlier selection in
// place.
void RecalculateLapsView::select_tracks(const QStringList& track_ids) {
  if (track_ids.isEmpty()) {
    if (toast_) toast_(QStringLiteral("No track selected"));
    return;
  }
  const std::string id = track_ids.first().toStdString();
  for (const TrackMap& t : nearby_) {
    if (t.track_id && *t.track_id == id) {
      selected_track_ = t;
      emit changed();
      return;
    }
  }
}

void RecalculateLapsView::on_custom_enter() {
  if (custom_ready_) return;
  // custom_ready_ stays false here, so the message returns on each visit to the tab.
  if (points_.empty()) {
    if (toast_) toast_(QStringLiteral("Session has no data"));
    return;
  }
  custom_ready_ = true;
  // The start line begins at the first recorded point. The first visit also makes the custom track
  // the selection, replacing a nearby one.
  custom_track_.start_finish_point = points_.front();
  draw_custom_map();
  select_custom();
}

void RecalculateLapsView::set_custom_map(RaceTrackView* map) {
  custom_map_ = map;
  draw_custom_map();
}

// Needs both the map and the prepared track, which can come in either order, so both
// set_custom_map() and on_custom_enter() call it.
void RecalculateLapsView::draw_custom_map() {
  if (!custom_map_ || !custom_ready_) return;
  custom_map_->add_map_path("points", points_, Qt::white);
  custom_map_->add_reference_mark("start", Qt::green);
  if (custom_track_.start_finish_point) custom_map_->update_reference_mark("start", *custom_track_.start_finish_point);
  if (finish_enabled_) {
    custom_map_->add_reference_mark("finish", Qt::red);
    if (custom_track_.finish_point) custom_map_->update_reference_mark("finish", *custom_track_.finish_point);
  } else {
    custom_map_->remove_reference_mark("finish");
  }
}

void RecalculateLapsView::set_progress_map(RaceTrackView* map) {
  progress_map_ = map;
  draw_progress_map();
}

void RecalculateLapsView::draw_progress_map() {
  if (!progress_map_ || !tabs_.contains(RECALCULATION_PROGRESS) || !selected_track_) return;
  progress_map_->set_track(selected_track_);
  // The track is drawn at once, but the dot waits for the frame after recalculate().
  if (!dot_shown_) return;
  progress_map_->add_reference_mark("dot", Qt::white);
  if (progress_point_) progress_map_->update_reference_mark("dot", *progress_point_);
}

// selected_track_ holds a copy, so a change to custom_track_ counts only once this has run.
void RecalculateLapsView::select_custom() {
  selected_track_ = custom_track_;
  emit changed();
}

void RecalculateLapsView::set_start_index(double value) {
  if (!custom_ready_) return;
  // The slider value is cut to a whole index: 12.9 picks point 12 and a negative value point 0. An
  // index past the end is ignored.
  const auto i = static_cast<std::size_t>(std::max(0.0, value));
  if (i >= points_.size()) return;
  custom_track_.start_finish_point = points_[i];
  if (custom_map_) custom_map_->update_reference_mark("start", points_[i]);
  select_custom();
}

void RecalculateLapsView::set_finish_point(std::optional<GeoPoint> point) {
  const bool was_set = custom_track_.finish_point.has_value();
  custom_track_.finish_point = point;
  // Clearing a finish that was not set leaves the selection alone, so merely switching the finish
  // on does not replace a chosen nearby track.
  if (custom_map_ && point) custom_map_->update_reference_mark("finish", *point);
  // Clearing a finish that was set makes the custom track a circuit again.
  if (point || was_set) select_custom();
}

void RecalculateLapsView::set_finish_enabled(bool on) {
  if (on == finish_enabled_) return;
  finish_enabled_ = on;
  if (toast_) {
    toast_(on ? QStringLiteral("Separate finish point (AutoX or Stage mode)")
              : QStringLiteral("Common start/finish (circuit mode)"));
  }
  emit changed();
  draw_custom_map();
  // Either way the finish starts cleared: a finish exists only once its slider was moved.
  set_finish_point(std::nullopt);
}

void RecalculateLapsView::set_finish_index(double value) {
  if (!custom_ready_ || !finish_enabled_) return;
  const auto i = static_cast<std::size_t>(std::max(0.0, value));
  if (i >= points_.size()) return;
  set_finish_point(points_[i]);
}

bool RecalculateLapsView::recalculate() {
  // laptimer_ is still null until build() has run on the first frame.
  if (!selected_track_ || !laptimer_) {
    if (toast_) toast_(QStringLiteral("Please select a track or configure start/finish points before recalculating"));
    return false;
  }
  if (!tabs_.contains(RECALCULATION_PROGRESS)) tabs_ << RECALCULATION_PROGRESS;
  current_tab_ = RECALCULATION_PROGRESS;
  // Clears what an earlier run left behind, so the map does not start with its last position.
  progress_message_.clear();
  progress_value_ = 0;
  progress_point_.reset();
  dot_shown_ = false;
  draw_progress_map();
  // The position mark joins the map on the next frame, once the track is drawn.
  (clock_ ? *clock_ : frame_clock()).next_frame(life_.guard([this](double) {
    dot_shown_ = true;
    draw_progress_map();
  }));
  emit changed();
  emit progress_changed();
  laptimer_->recalculate_laps(
      session_id_, *selected_track_,
      life_.guard([this](const std::string& message, std::optional<int> value, std::optional<GeoPoint> point) {
        progress_message_ = QString::fromStdString(message);
        // A report may lack a value or a point; the last one known then stays. A point that comes
        // before the dot is shown is kept for draw_progress_map().
        if (value) progress_value_ = value;
        if (point) {
          progress_point_ = point;
          if (progress_map_ && dot_shown_) progress_map_->update_reference_mark("dot", *point);
        }
        emit progress_changed();
      }),
      life_.guard([this](bool success) {
        if (!success) {
          progress_message_ = QStringLiteral("Recalculation failed");
          emit progress_changed();
        }
        emit on_complete(success);
      }));
  // True means only that the run was handed to the lap timer; its result comes through
  // on_complete.
  return true;
}

void RecalculateLapsView::cancel() {
  if (laptimer_) laptimer_->cancel();
}

}  // namespace velquist
