#pragma once
// What video gauges ask of their host instead of the store: a session's video links and its transcoded
// copies (AnalysisDatastore, the analysis screen), or the live camera addresses (DashboardDatastore); both
// are in data/datastore_wrapper.h. A video answer is {"url": text, "time offset": minutes}; a session's
// stored links are {"<camera>": {"url", "time offset"}, ...}. The offset is the video's start against the
// log in minutes, as the session editor's time editor stores it. Camera addresses may carry credentials:
// never logged. The interface keeps its name `DatastoreWrapper`, which the hosts and the gauges were
// written against (docs/architecture.md, Names).
#include "util/json.h"

#include <cstdint>
#include <optional>

namespace velquist {

class DatastoreWrapper {
 public:
  virtual ~DatastoreWrapper() = default;
  // One camera's video answer for a session's lap (the dashboard answers with the live camera), the copy
  // nearest width where the host keeps copies; without camera and width, the session's stored links.
  virtual Json get_video_data(std::optional<std::int64_t> session_id, std::optional<int> camera = std::nullopt,
                              std::optional<int> width = std::nullopt) = 0;
};

}  // namespace velquist
