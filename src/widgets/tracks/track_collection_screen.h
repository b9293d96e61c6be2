#pragma once
// Stand-in for the track-database editor (the issue "Gauge look editors…" replaces it): lists the
// logger's favourite tracks that the catalogue knows, removes one, and adds tracks chosen from the
// catalogue. Every change marks the track database stale and raises on_modified. GUI thread only.
#include "config/track_config.h"
#include "tracks/track_manager.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace velquist {

class TrackCollectionScreen : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList tracks READ tracks NOTIFY tracks_changed)        // {short_id, name}
  Q_PROPERTY(QVariantList available READ available NOTIFY tracks_changed)  // catalogue tracks not chosen yet
  Q_PROPERTY(bool add_enabled READ add_enabled NOTIFY tracks_changed)
 public:
  static inline const QString NO_TRACKS = QStringLiteral("No tracks selected");
  static inline const QString NO_TRACKS_HINT = QStringLiteral("Press '+' to select your favorite tracks");
  static inline const QString CANNOT_ADD = QStringLiteral("Cannot Add Tracks");

  using QObject::QObject;
  void set_track_manager(TrackManager* manager) {
    manager_ = manager;
    emit tracks_changed();
  }
  // Takes the logger's track database.
  void on_config_updated(TracksDb* db) {
    db_ = db;
    emit tracks_changed();
  }
  void disableView(bool disabled) {
    disabled_ = disabled;
    emit tracks_changed();
  }
  bool add_enabled() const { return db_ != nullptr && !disabled_; }

  QVariantList tracks() const {
    QVariantList list;
    if (!db_ || !manager_) return list;
    for (const auto& t : db_->tracks) {
      const long long id = t.trackId.value_or(0);
      if (const auto venue = manager_->find_track_by_short_id(id)) {
        list.append(QVariantMap{{"short_id", QVariant::fromValue(id)}, {"name", QString::fromStdString(venue->full_name())}});
      }
    }
    return list;
  }
  QVariantList available() const {
    QVariantList list;
    if (!manager_) return list;
    for (const auto& venue : manager_->tracks()) {
      if (!has(venue.short_id())) {
        list.append(QVariantMap{{"short_id", QVariant::fromValue(venue.short_id())},
                                {"name", QString::fromStdString(venue.full_name())}});
      }
    }
    return list;
  }

  Q_INVOKABLE void remove_track(qlonglong short_id) {
    if (!db_) return;
    const auto before = db_->tracks.size();
    std::erase_if(db_->tracks, [&](const Track& t) { return t.trackId.value_or(0) == short_id; });
    if (db_->tracks.size() == before) return;
    changed();
  }
  // Adds the catalogue's tracks of these short ids. Tracks without a start/finish point are refused
  // (on_refused with CANNOT_ADD); the others are added.
  Q_INVOKABLE void add_tracks(const QVariantList& short_ids) {
    if (!add_enabled() || !manager_) return;
    bool added = false, refused = false;
    for (const auto& v : short_ids) {
      const long long id = v.toLongLong();
      const auto venue = manager_->find_track_by_short_id(id);
      if (!venue || has(id)) continue;
      if (!GeoPoint::is_valid(venue->start_finish_point)) {
        refused = true;
        continue;
      }
      db_->tracks.push_back(Track::fromTrackMap(*venue));
      added = true;
    }
    if (added) changed();
    if (refused) emit on_refused(CANNOT_ADD);
  }

 signals:
  void tracks_changed();
  void on_modified();
  void on_refused(const QString& message);

 private:
  bool has(long long short_id) const {
    if (!db_) return false;
    for (const auto& t : db_->tracks) {
      if (t.trackId.value_or(0) == short_id) return true;
    }
    return false;
  }
  void changed() {
    db_->stale = true;
    emit tracks_changed();
    emit on_modified();
  }

  TrackManager* manager_ = nullptr;
  TracksDb* db_ = nullptr;
  bool disabled_ = false;
};

}  // namespace velquist
