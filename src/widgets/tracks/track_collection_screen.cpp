/*
 * Turns the entries of a track database into display rows and edits that database in place. Once
 * both the catalogue and the database are set, init_tracks_list() builds the rows; an add or a
 * removal then changes db_->tracks, rebuilds the rows and reports through modified(). A row keeps
 * its entry's position in the list, so the rows must be rebuilt whenever db_->tracks changes.
 */
#include "widgets/tracks/track_collection_screen.h"

#include "tracks/track_manager.h"
#include "util/log.h"
#include "util/utils.h"

#include <stdexcept>

namespace velquist {

TrackCollectionScreen::TrackCollectionScreen(QObject* parent) : QObject(parent) {}

TrackCollectionScreen::~TrackCollectionScreen() = default;

bool TrackCollectionScreen::mobile() { return is_mobile_platform(); }

void TrackCollectionScreen::set_track_manager(TrackManager* manager) {
  manager_ = manager;
  init_tracks_list();
}

void TrackCollectionScreen::on_config_updated(TracksDb* db) {
  db_ = db;
  init_tracks_list();
}

void TrackCollectionScreen::disableView(bool disabled) { set_add_enabled(!disabled); }

void TrackCollectionScreen::set_add_enabled(bool on) {
  if (add_enabled_ == on) return;
  add_enabled_ = on;
  emit add_enabledChanged();
}

void TrackCollectionScreen::init_tracks_list() {
  if (!manager_ || !db_) return;
  std::vector<Row> found;
  for (std::size_t i = 0; i < db_->tracks.size(); ++i) {
    const auto& entry = db_->tracks[i];
    std::optional<TrackMap> track;
    // An entry without an id, or with an id the catalogue lacks, leaves track empty, and its row
    // is named by unknown_track_name(), for example "(Unknown Track) 42".
    if (entry.trackId) track = manager_->find_track_by_short_id(*entry.trackId);
    QString name = track ? TrackRowText::of(track).name : unknown_track_name(entry.trackId);
    found.push_back({std::move(track), std::move(name), static_cast<int>(i)});
  }
  rows_ = std::move(found);
  notice_ = rows_.empty() ? NO_TRACKS + QStringLiteral("\n") + NO_TRACKS_HINT : QString();
  emit rowsChanged();
  set_add_enabled(true);
}

QVariantList TrackCollectionScreen::rows() const {
  QVariantList out;
  for (const Row& r : rows_) {
    QVariantMap row = r.track ? track_row_map(*r.track, r.index) : named_track_row_map(r.name, r.index);
    row["selectable"] = false;
    out.append(QVariantMap{{"row", row}, {"index", r.index}, {"track_id", row["track_id"]}});
  }
  return out;
}

QString TrackCollectionScreen::unknown_track_name(const std::optional<long long>& track_id) {
  return track_id ? UNKNOWN_TRACK + QStringLiteral(" %1").arg(*track_id) : UNKNOWN_TRACK;
}

void TrackCollectionScreen::open_add_dialog() {
  browser_ = std::make_unique<TracksBrowser>();
  browser_->set_multi_select(false);
  // Only tracks the logger does not hold yet are offered: a second entry of a track helps no one.
  std::set<std::string> held;
  // Database entries carry short ids while the browser excludes by catalogue id, so each entry is
  // looked up to get from one to the other. An entry the catalogue lacks has nothing to exclude.
  if (db_ && manager_) {
    for (const auto& entry : db_->tracks) {
      if (!entry.trackId) continue;
      if (auto track = manager_->find_track_by_short_id(*entry.trackId); track && track->track_id) held.insert(*track->track_id);
    }
  }
  browser_->set_excluded_ids(std::move(held));
  browser_->set_track_manager(manager_);
  emit add_dialogChanged();
}

void TrackCollectionScreen::close_add_dialog() {
  if (!browser_) return;
  // The dialog's QML may still hold the browser for this event: it goes once control is back.
  browser_.release()->deleteLater();
  emit add_dialogChanged();
}

void TrackCollectionScreen::add_selected() {
  if (!browser_) return;
  std::vector<std::string> ids;
  // Ids added earlier are dropped first; if none is left, the dialog closes without marking the
  // database stale.
  for (const auto& id : browser_->selected_tracks_ids()) {
    if (!added_ids_.count(id)) ids.push_back(id);
  }
  if (ids.empty()) {
    close_add_dialog();
    return;
  }
  // Nothing can be added before a configuration is loaded: the dialog stays for another try.
  if (!db_ || !manager_) return;
  // One refused track does not stop the others of the batch, and a single message covers all
  // refusals.
  bool failed = false;
  for (const auto& id : ids) {
    const auto track = manager_->get_track_by_id(id);
    if (!track) continue;
    if (GeoPoint::is_valid(track->start_finish_point)) {
      db_->tracks.push_back(Track::fromTrackMap(*track));
    } else {
      failed = true;
    }
  }
  if (failed) emit on_refused(CANNOT_ADD, CANNOT_ADD_TEXT);
  init_tracks_list();
  // Refused tracks join too, so they are not offered again.
  added_ids_.insert(ids.begin(), ids.end());
  close_add_dialog();
  modified();
}

void TrackCollectionScreen::remove_track(int index) {
  try {
    if (!db_) throw std::logic_error("no track database");
    if (index < 0 || static_cast<std::size_t>(index) >= db_->tracks.size()) {
      throw std::out_of_range("no entry at index " + std::to_string(index));
    }
    std::string track_id;
    // The catalogue id has to be read before init_tracks_list() replaces the rows. Taking it out
    // of added_ids_ lets add_selected() accept the track again.
    for (const Row& r : rows_) {
      if (r.index == index && r.track) track_id = r.track->track_id.value_or("");
    }
    db_->tracks.erase(db_->tracks.begin() + index);
    added_ids_.erase(track_id);
    init_tracks_list();
    modified();
  } catch (const std::exception& e) {
    vlog::error("AutomaticTrackConfigScreen: Error removing track from list {}", e.what());
  }
}

// Needs a non-null db_, which both callers have checked by then. The mark is set before the
// signal, so a listener already sees it.
void TrackCollectionScreen::modified() {
  db_->stale = true;
  emit on_modified();
}

}  // namespace velquist
