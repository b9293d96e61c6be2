// A track file (venues/<id>.json) as the track catalogue reads its folder, then what the program asks of
// the catalogue and its tracks: the searches by position, name, region and short id, the track written back
// (which reads as the same text), the best-matching track of its own outline, and a lap timer driven twice
// round the outline.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "racecalc/laptimer/lap_timer.h"
#include "tracks/track_manager.h"
#include "tracks/venue_file.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace velquist::fuzz {

namespace {

// The lap timer as a recorded run drives it: one fix a second at 100 km/h along the outline.
void venue_drive_round(const TrackMap& track) {
  laptimer::LapTimerFeed feed(&track, 15);
  const std::size_t points = std::min<std::size_t>(track.map_points.size(), 200);
  double uptime = 1000;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < points; ++i) {
      feed.feed(uptime, 100, track.map_points[i], laptimer::GPS_QUALITY_3D);
      uptime += 1000;
    }
    if (track.start_finish_point) feed.feed(uptime, 100, *track.start_finish_point, laptimer::GPS_QUALITY_3D);
    uptime += 1000;
  }
  const auto& timer = feed.timer();
  timer.get_lap_count();
  timer.get_last_lap_time_in_minutes();
  timer.get_lap_distance_in_miles();
}

}  // namespace

int fuzz_venue(const std::uint8_t* data, std::size_t size) {
  ScratchDir scratch;
  TrackManager catalogue(scratch.path().string(), source_dir());
  catalogue.load_regions();
  ScratchDir venue_files;
  // Named like the files the catalogue writes; the name is not the track's id.
  const auto file = (catalogue.tracks_user_dir() / "1024.json").string();
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) invariant_broken("cannot write the track file");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  catalogue.load_tracks();

  for (const TrackMap& track : catalogue.tracks()) {
    track.full_name();
    track.to_string();
    for (int i = -1; i <= static_cast<int>(track.sector_points.size()); ++i) track.get_sector_point(i);
    if (auto centre = track.centerpoint()) catalogue.find_nearby_tracks(*centre);
    catalogue.filter_tracks_by_name(track.name);
    catalogue.find_track_by_short_id(track.short_id());
    for (const auto& region : catalogue.regions()) catalogue.filter_tracks_by_region(region.name);

    // Saved again (SAVE in the track builder, a legacy file), it reads as the same text.
    const std::string text = venue_file::to_text(track);
    const auto saved = venue_file::write(venue_files.path(), track);
    const auto again = venue_file::read(saved);
    if (!again.track || venue_file::to_text(*again.track) != text) {
      invariant_broken("a track written back reads otherwise: " + text);
    }

    TrackMap::get_closest_track(std::vector<TrackMap>{track}, track.map_points);
    venue_drive_round(track);
  }
  return 0;
}

}  // namespace velquist::fuzz
