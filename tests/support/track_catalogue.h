#pragma once
// A track catalogue over temporary folders: one region without corners ("Everywhere") that lists every
// track, so a track browser over it shows all the tracks given.
#include "racecalc/track/track_map.h"
#include "tracks/track_manager.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace velquist::test {

struct TempTrackCatalogue {
  TempTrackCatalogue() {
    const auto regions = std::filesystem::path(base.path().toStdString()) / "resource/settings/geo_regions.json";
    std::filesystem::create_directories(regions.parent_path());
    std::ofstream(regions) << R"({"regions": [{"name": "Everywhere", "points": []}]})";
    manager = std::make_unique<TrackManager>(data.path().toStdString(), base.path().toStdString());
    manager->load_regions();
  }

  // A venue created at `created` (its short id is that time in seconds) with the start/finish given.
  static TrackMap venue(const std::string& id, const std::string& name, const std::string& created,
                        std::optional<GeoPoint> start_finish, std::optional<GeoPoint> finish = std::nullopt) {
    TrackMap t;
    t.track_id = id;
    t.name = name;
    t.created = created;
    t.start_finish_point = start_finish;
    t.finish_point = finish;
    if (start_finish) t.map_points = {*start_finish, GeoPoint(start_finish->latitude + 0.002, start_finish->longitude)};
    return t;
  }

  TrackMap add(const TrackMap& track) {
    manager->add_track(track);
    return track;
  }

  QTemporaryDir data;
  QTemporaryDir base;
  std::unique_ptr<TrackManager> manager;
};

}  // namespace velquist::test
