#pragma once
// The hosts' answers to the video gauges' questions (video/video_link_source.h): the analysis screen's from
// the session store, the dashboard's from the camera preference. The names of the interface they implement
// stay as they are (docs/architecture.md, Names).
#include "util/json.h"
#include "video/video_link_source.h"

#include <cstdint>
#include <optional>

namespace velquist {

class CachingAnalysisDatastore;
class SystemSettings;
struct Session;

// The transcoded copy's size for a video widget width: the nearest of RESOLUTIONS' widths (the larger on
// a tie); its height names the file.
int transcoded_height_for_width(int width);

class AnalysisDatastore : public DatastoreWrapper {
 public:
  explicit AnalysisDatastore(CachingAnalysisDatastore* data_source) : data_source(data_source) {}

  // With camera and width: the session's transcoded copy for that camera at the size nearest the width
  // ({"url": "", "time offset": 0} when there is none), its offset that of the camera's stored link.
  // Otherwise the session's stored links.
  Json get_video_data(std::optional<std::int64_t> session_id, std::optional<int> camera = std::nullopt,
                      std::optional<int> width = std::nullopt) override;
  std::optional<Session> get_session(std::int64_t session_id);

  CachingAnalysisDatastore* data_source;
};

class DashboardDatastore : public DatastoreWrapper {
 public:
  explicit DashboardDatastore(SystemSettings* data_source) : data_source(data_source) {}

  // {"url": the camera's address, "time offset": 0}; an empty object when the preference has no entry for
  // the camera (index 0 unless given). An unreadable preference throws std::runtime_error.
  Json get_video_data(std::optional<std::int64_t> session_id, std::optional<int> camera = std::nullopt,
                      std::optional<int> width = std::nullopt) override;

  SystemSettings* data_source;
};

}  // namespace velquist
