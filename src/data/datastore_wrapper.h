#pragma once
// What video gauges ask of their host instead of the store: a session's video links and its transcoded
// copies (AnalysisDatastore, the analysis screen), or the live camera addresses (DashboardDatastore).
// A video answer is {"url": text, "time offset": minutes}; a session's stored links are
// {"<camera>": {"url", "time offset"}, ...}. The offset is the video's start against the log in minutes, as
// the session editor's time editor stores it. Camera addresses may carry credentials: never logged.
#include "util/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquist {

class CachingAnalysisDatastore;
class SystemSettings;
struct Session;

class DatastoreWrapper {
 public:
  virtual ~DatastoreWrapper() = default;
  // Null in the base.
  virtual Json get_video_data(std::optional<std::int64_t> session_id, std::optional<int> camera = std::nullopt,
                              std::optional<int> width = std::nullopt);
  virtual std::optional<Session> get_session(std::int64_t session_id);
};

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
  std::optional<Session> get_session(std::int64_t session_id) override;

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
