#pragma once
// The dashboard's live lap: the most recent live samples as one ChannelData per channel of the current
// metadata, each holding at most MAX_LENGTH values, every channel that holds values kept at the same
// length. The series are handed to gauges by reference: a gauge that holds one sees every later append
// and is told only how many values came and went. GUI thread only.
#include "channel/channel_data.h"
#include "channel/channel_meta.h"
#include "channel/source_ref.h"
#include "databus/channel_values.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velquist {

class LapData {
 public:
  static constexpr std::size_t MAX_LENGTH = 500;

  struct Entry {
    std::string channel;
    std::shared_ptr<ChannelData> data;
  };

  // One empty series per channel, in metadata order.
  LapData(const ChannelMetaMap& channel_metas, const SourceRef& source_ref, std::string name = "");

  // Keeps the values of every channel the new metadata still lists (taking its new units, range and
  // precision), adds the new channels empty at the end and drops the channels it no longer lists.
  void update_meta(const ChannelMetaMap& channel_metas, const SourceRef& source_ref);

  // Appends one sample (channel -> newest value; channels the buffer does not hold are ignored).
  // Every channel that holds values grows by one row, dropping its oldest value once it holds
  // MAX_LENGTH: a channel the sample carries takes its value, one it lacks repeats its last value, and
  // a channel that gets its first value is filled to the others' length with it. Returns (length,
  // MAX_LENGTH - length); (0, MAX_LENGTH) and no change when the sample names no buffered channel. On an
  // unexpected failure it logs and reports it and returns no value; the caller ignores the sample.
  std::optional<std::pair<std::size_t, std::size_t>> append_lapdata(const ChannelValueMap& values);

  const std::vector<Entry>& channel_data() const { return entries_; }
  // The series of a channel, or null.
  std::shared_ptr<ChannelData> find(const std::string& channel) const;
  // The common length of the series that hold values.
  std::size_t length() const;

  const std::string& name() const { return name_; }
  const SourceRef& source_ref() const { return *source_ref_; }

 private:
  std::shared_ptr<ChannelData> make_series(const std::string& channel, const ChannelMeta& meta) const;
  static void apply_meta(ChannelData& data, const ChannelMeta& meta);
  void append_row(const ChannelValueMap& values, std::size_t& length);

  std::string name_;
  SourceRefPtr source_ref_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<unsigned char> touched_;  // per entry, scratch of append_lapdata
};

}  // namespace velquist
