#pragma once
// The data interface of gauge pages: where a page gets the channel list and each lap's channel data.
// The session store's caching source answers for stored laps, the dashboard for the live lap; tests
// use tests/support/fixture_data_source.h. Callers and answers are on the GUI thread.
#include "channel/channel_data.h"
#include "channel/channel_meta.h"
#include "channel/source_ref.h"
#include "util/ordered_map.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// One lap's answer: channel name -> its series, in the requested order (an entry may be null where the
// source could not read that channel).
using ChannelResults = OrderedMap<std::string, std::shared_ptr<ChannelData>>;
using ChannelResultsCallback = std::function<void(const ChannelResults& results)>;

class AnalysisDataSource {
 public:
  virtual ~AnalysisDataSource() = default;

  // True once the source can answer; pages poll it before they build their layout.
  virtual bool is_open() const = 0;
  // The channel metadata of one session, or of every session when none is given.
  virtual std::vector<ChannelMeta> get_channel_list(std::optional<long long> session_id = std::nullopt) = 0;
  // Calls callback on a later GUI frame (never from inside this call) with the lap's channels in the
  // requested order; {"*"} asks for every channel the lap has, an empty list is answered with an
  // empty map. Channels the lap lacks are left out. `optional` names those of the channels the asker
  // does without: a source that tells of a channel it lacks says so only in passing for them.
  virtual void get_channel_data(const SourceRef& source_ref, const std::vector<std::string>& channels,
                                ChannelResultsCallback callback, const std::vector<std::string>& optional) = 0;
};

}  // namespace velquist
