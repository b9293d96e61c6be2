#pragma once
// A data source over in-memory laps for page, cell and editor tests and offscreen demos. It answers the
// way a page's data source must: on a later frame of the frame clock, "*" as every channel of the lap,
// in the requested order, leaving out channels the lap does not have. Answers can be held back and
// released later, so a test can deselect a lap while its answer is on the way.
#include "channel/analysis_data_source.h"
#include "util/frame_clock.h"

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquist::test {

class FixtureDataSource : public AnalysisDataSource {
 public:
  struct Request {
    SourceRef lap;
    std::vector<std::string> channels;
  };

  // A series of one channel of one lap; min, max and precision as a stored session would give them.
  static std::shared_ptr<ChannelData> series(const std::string& channel, const SourceRef& lap, ChannelValues values,
                                             double min = 0, double max = 100, int precision = 0) {
    auto d = std::make_shared<ChannelData>();
    d->channel = channel;
    d->values = std::move(values);
    d->min = min;
    d->max = max;
    d->precision = precision;
    d->source = std::make_shared<SourceRef>(lap);
    d->name = "Session " + lap.to_string();
    return d;
  }

  // Adds (or replaces) a channel of a lap; the lap's channels keep the order they were added in.
  void add(const SourceRef& lap, std::shared_ptr<ChannelData> data) {
    const std::string name = *data->channel;
    laps_[lap.to_string()].set(name, std::move(data));
  }
  // The channel list of a session (or of every session, key none).
  void set_channel_list(std::optional<long long> session, std::vector<ChannelMeta> metas) {
    channel_lists_[session] = std::move(metas);
  }
  void set_open(bool open) { open_ = open; }
  // While held, answers wait for release_held() instead of the next frame.
  void set_hold(bool hold) { hold_ = hold; }
  // Schedules every held answer for the next frame.
  void release_held() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& fn : held) frame_clock().next_frame([fn = std::move(fn)](double) { fn(); });
  }

  bool is_open() const override { return open_; }

  std::vector<ChannelMeta> get_channel_list(std::optional<long long> session_id) override {
    auto it = channel_lists_.find(session_id);
    return it == channel_lists_.end() ? std::vector<ChannelMeta>{} : it->second;
  }

  void get_channel_data(const SourceRef& source_ref, const std::vector<std::string>& channels,
                        ChannelResultsCallback callback, const std::vector<std::string>& optional) override {
    (void)optional;
    requests.push_back({source_ref, channels});
    ChannelResults results;
    auto lap = laps_.find(source_ref.to_string());
    if (lap != laps_.end()) {
      if (channels.size() == 1 && channels[0] == "*") {
        results = lap->second;
      } else {
        for (const auto& c : channels) {
          if (const auto* d = lap->second.find(c)) results.set(c, *d);
        }
      }
    }
    auto answer = [callback = std::move(callback), results = std::move(results)] { callback(results); };
    if (hold_) {
      held_.push_back(std::move(answer));
    } else {
      frame_clock().next_frame([answer = std::move(answer)](double) { answer(); });
    }
  }

  std::vector<Request> requests;

 private:
  std::map<std::string, ChannelResults> laps_;
  std::map<std::optional<long long>, std::vector<ChannelMeta>> channel_lists_;
  std::vector<std::function<void()>> held_;
  bool open_ = true;
  bool hold_ = false;
};

}  // namespace velquist::test
