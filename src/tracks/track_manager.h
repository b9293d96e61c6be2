#pragma once
// Stand-in for the track catalogue (the issue "The live dashboard…" replaces it): the venues the
// application knows, found by their short id. Holds what it is given; loads nothing yet.
#include "racecalc/track/track_map.h"

#include <mutex>
#include <optional>
#include <vector>

namespace velquist {

class TrackManager {
 public:
  void add_track(TrackMap track) {
    std::lock_guard lock(mutex_);
    tracks_.push_back(std::move(track));
  }
  std::vector<TrackMap> tracks() const {
    std::lock_guard lock(mutex_);
    return tracks_;
  }
  static constexpr double DEFAULT_SEARCH_RADIUS = 10000;  // metres
  // The tracks whose reference position (outline start, else start/finish) lies within radius metres.
  std::vector<TrackMap> find_nearby_tracks(const GeoPoint& point, double radius = DEFAULT_SEARCH_RADIUS) const {
    std::lock_guard lock(mutex_);
    std::vector<TrackMap> out;
    for (const auto& t : tracks_) {
      std::optional<GeoPoint> ref = t.centerpoint();
      if (!GeoPoint::is_valid(ref)) ref = t.start_finish_point;
      if (GeoPoint::is_valid(ref) && ref->dist_pythag(point) <= radius) out.push_back(t);
    }
    return out;
  }
  std::optional<TrackMap> find_track_by_short_id(long long short_id) const {
    std::lock_guard lock(mutex_);
    for (const auto& t : tracks_) {
      if (t.short_id() == short_id) return t;
    }
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TrackMap> tracks_;
};

}  // namespace velquist
