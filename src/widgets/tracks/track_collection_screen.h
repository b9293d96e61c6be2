#pragma once
// Stand-in for the track-database editor (the issue "Gauge look editors…" replaces it): lists the
// logger's favourite tracks and removes one; every change marks the track database stale and raises
// on_modified. GUI thread only.
#include "config/track_config.h"
#include "tracks/track_manager.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace velquist {

class TrackCollectionScreen : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList tracks READ tracks NOTIFY tracks_changed)  // {short_id, name}
  Q_PROPERTY(bool add_enabled READ add_enabled NOTIFY tracks_changed)
 public:
  using QObject::QObject;
  void set_track_manager(TrackManager* manager) { manager_ = manager; }
  void set_tracks_db(TracksDb* db) {
    db_ = db;
    emit tracks_changed();
  }
  bool add_enabled() const { return db_ != nullptr; }
  QVariantList tracks() const {
    QVariantList list;
    if (!db_) return list;
    for (const auto& t : db_->tracks) {
      const long long id = t.trackId.value_or(0);
      std::optional<TrackMap> venue = manager_ ? manager_->find_track_by_short_id(id) : std::nullopt;
      list.append(QVariantMap{{"short_id", QVariant::fromValue(id)},
                              {"name", venue ? QString::fromStdString(venue->name) : QString::number(id)}});
    }
    return list;
  }
  Q_INVOKABLE void remove_track(int index) {
    if (!db_ || index < 0 || index >= int(db_->tracks.size())) return;
    db_->tracks.erase(db_->tracks.begin() + index);
    db_->stale = true;
    emit tracks_changed();
    emit on_modified();
  }

 signals:
  void tracks_changed();
  void on_modified();

 private:
  TrackManager* manager_ = nullptr;
  TracksDb* db_ = nullptr;
};

}  // namespace velquist
