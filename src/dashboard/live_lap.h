#pragma once
// The dashboard's live lap: the channel list the logger last sent (and its copy in the preferences, shown
// until the bus has one), the bus's samples appended to one LapData, and the answers to the pages' data
// requests for the single live lap SourceRef(0, "live"). It tells its listener (the screen) what to tell
// the pages: the lap given or taken back, and how many values each batch appended and dropped; while the
// screen is hidden it holds that back and tells it once when shown again.
//
// Threads: on_sample_bus and the bus listeners run on the link's receive thread under the bus lock (they
// copy, hand over and return); on_meta may come from any thread; everything else, and every listener call,
// runs on the GUI thread.
#include "channel/channel_data.h"
#include "channel/channel_meta.h"
#include "channel/source_ref.h"
#include "dashboard/lap_data.h"
#include "databus/channel_values.h"
#include "channel/analysis_data_source.h"
#include "util/gui_thread.h"
#include "util/listeners.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquist {

class DataBus;
class VelquistUserPrefs;

// What the live lap tells the screen; GUI thread only.
class LiveLapListener {
 public:
  virtual ~LiveLapListener() = default;
  // Whether the screen is shown now: hidden, nothing below but live_samples_appended is called.
  virtual bool live_lap_shown() const = 0;
  // New channels (never empty) as they arrive; the lap is built from them on the next frame.
  virtual void live_channels_changed(const ChannelMetaMap& metas) = 0;
  // The lap the pages were given is about to be built again: they let it go.
  virtual void live_lap_withdrawn(const SourceRef& source) = 0;
  // The lap (new or built again) is the pages' to ask for.
  virtual void live_lap_offered(const SourceRef& source) = 0;
  // A batch appended values, shown or hidden: the values are fresh.
  virtual void live_samples_appended() = 0;
  // What the pages are to hear: values appended to and dropped from the lap, and its newest index.
  virtual void live_update(const SourceRef& source, std::size_t appended, std::size_t removed, long long last_index) = 0;
};

class LiveLap {
 public:
  // Key of the cached channel list in the screen's preference section.
  static constexpr const char* LAST_CHANNEL_META = "last_channel_meta";

  // `prefs` (may be null: nothing cached) keeps the channel list under `prefs_section`. `on_sample` hears
  // the newest sample the lap took in each batch, on the GUI thread (the alert pass reads only the newest).
  LiveLap(LiveLapListener& listener, VelquistUserPrefs* prefs, std::string prefs_section,
          std::function<void(const ChannelValueMap&)> on_sample = {});
  ~LiveLap();
  LiveLap(const LiveLap&) = delete;
  LiveLap& operator=(const LiveLap&) = delete;

  // The one reference of the live lap.
  static const SourceRef& source();

  // Listens to the bus's metadata and samples from now on and takes its current channel list, or the cached
  // one while it has none. GUI thread; once.
  void listen(DataBus& bus);
  // Stops listening; nothing handed over before runs afterwards. Safe to repeat.
  void stop();

  // Where the lap's channel list comes from: the logger's metadata on the bus, or a stand-in while no logger
  // sent any (the cached list, the channels of a configuration opened from a file).
  enum class Channels { StandIn, Logger };
  // New channel metadata; any thread (another thread's map is copied before it is handed over).
  void on_meta(const ChannelMetaMap& channel_metas, Channels from = Channels::StandIn);
  void on_meta_gui(const ChannelMetaMap& metas, Channels from = Channels::StandIn);
  // A sample of the bus: on the receive thread, copied onto a small queue; one drain per batch is posted.
  void on_sample_bus(const ChannelValueMap& values);
  // The screen is shown again: tells at once what the lap did while hidden, or offers the lap built again.
  void shown_again();

  // ---- the data-source role, for the live lap ----
  std::vector<ChannelMeta> get_channel_list() const;
  // Answers on the next frame with the lap's own series; '*' adds every channel and ends the walk. A channel
  // the lap lacks is skipped and told once per channel list, however often gauges ask: a warning when the
  // logger's own list lacks a channel a gauge needs (the gauge stays empty while the logger streams), a
  // debug line where that is expected (the asker does without it: `optional`; or the list is a stand-in, no
  // logger yet).
  void get_channel_data(const SourceRef& source_ref, const std::vector<std::string>& channels,
                        ChannelResultsCallback callback, const std::vector<std::string>& optional);

  // ---- what the screen and tests look at ----
  // Null until the first non-empty metadata was built (on the frame after it arrived).
  const LapData* lap() const { return lap_.get(); }
  const ChannelMetaMap& cached_channel_metas() const { return cached_channel_metas_; }
  // Times the lap was built or built again from new metadata.
  int rebuilds() const { return rebuilds_; }
  // Values appended and dropped as told to the listener, since construction.
  std::pair<std::size_t, std::size_t> updates() const { return {appended_total_, removed_total_}; }
  // Samples waiting for the drain (any thread).
  std::size_t queued() const;

  // Identical metadata ignoring the channel type, which does not change what the gauges show.
  static bool same_metas(const ChannelMetaMap& a, const ChannelMetaMap& b);

 private:
  struct PendingData {
    std::vector<ChannelValueMap> samples;
    bool posted = false;
  };
  // What the lap did while the screen was hidden, not yet told.
  struct HeldUpdates {
    std::size_t appended = 0;
    long long last_index = -1;
    std::size_t length_told = 0;  // the lap's length as last told
  };

  void rebuild(const ChannelMetaMap& metas);
  // Tells once per channel list that the lap lacks a channel: a warning unless expected, then a debug line.
  void tell_missing(const std::string& channel, const SourceRef& source_ref, bool expected);
  void drain_samples();
  // Whether the lap took the sample.
  bool apply_sample(const ChannelValueMap& sample, std::size_t& appended, std::size_t& removed, long long& last_index);
  void tell_update(std::size_t appended, std::size_t removed, long long last_index);
  void store_channel_meta(const ChannelMetaMap& metas);
  // The cached channel list of the preferences; none when nothing (or nothing readable) is cached.
  std::optional<ChannelMetaMap> read_cached_channel_meta() const;

  LiveLapListener& listener_;
  VelquistUserPrefs* prefs_;
  std::string prefs_section_;
  std::function<void(const ChannelValueMap&)> on_sample_;

  // GUI thread.
  ChannelMetaMap cached_channel_metas_;
  ChannelMetaMap channel_metas_;
  Channels channels_from_ = Channels::StandIn;  // of cached_channel_metas_
  std::unique_ptr<LapData> lap_;
  // Channels the lap lacks, told since its channel list came: true once told as a warning.
  std::map<std::string, bool> told_missing_;
  int rebuilds_ = 0;
  std::size_t appended_total_ = 0, removed_total_ = 0;
  HeldUpdates held_;
  // The lap was built again while hidden and is not yet offered.
  bool withheld_ = false;

  // The receive thread's hand-over.
  mutable std::mutex pending_lock_;
  PendingData pending_;

  DataBus* bus_ = nullptr;
  ListenerHandle meta_listener_ = 0, sample_listener_ = 0;
  Lifeline lifeline_;
};

}  // namespace velquist
