#pragma once
// Decoding of the logger's compact sample messages:
//   {"s": {"t": tick, "meta": [record, ...], "d": [value, ..., word, ...]}}
// "d" holds the values of the channels present in this sample, in channel order, followed by 32-bit
// presence words (bit k mod 32 of word k div 32 is set when channel k is present).
#include "channel/channel_meta.h"
#include "channel/channel_meta_collection.h"
#include "util/json.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquist {

// A data array that does not fit the current channel list. The logger is then asked for its metadata.
class SampleMetaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SampleValue {
  double value = 0;
  // Shared with the channel list it was decoded against, so a later list cannot pull it away.
  std::shared_ptr<const ChannelMeta> channelMeta;
};

class Sample {
 public:
  Sample() = default;
  // updated_meta starts true when the initial channel list is non-empty.
  Sample(long long tick, std::vector<SampleValue> samples, ChannelMetaCollection channelMetas);

  // Decodes one sample message. An empty message, or one without an "s" object, changes nothing but
  // the two flags. A channel list in the message replaces the current one before the data are decoded;
  // without a data array ("d") the message brings no sample: samples() keep the last one's values, which
  // are no new sample (updated_data() false). Throws SampleMetaException when the data do not fit the list, std::invalid_argument when
  // a channel record cannot be read; either way the decoder is left exactly as it was.
  void fromJson(const Json& message);

  // Decodes one data array against the current channel list into samples(). Throws
  // SampleMetaException (leaving samples() unchanged) when the array does not fit.
  void processData(const Json& data);

  // Replaces the channel list (a metadata message).
  void set_metas(ChannelMetaCollection metas);

  long long tick() const { return tick_; }
  const std::vector<SampleValue>& samples() const { return samples_; }
  const ChannelMetaCollection& metas() const { return metas_; }
  bool updated_meta() const { return updated_meta_; }
  // Whether the last message brought a data array, decoded into samples().
  bool updated_data() const { return updated_data_; }

  // Presence words needed for n channels: 1 up to 32 channels (also for none), then one per 32.
  static std::size_t presence_word_count(std::size_t channel_count) {
    return channel_count <= 32 ? 1 : (channel_count - 1) / 32 + 1;
  }

 private:
  long long tick_ = 0;
  std::vector<SampleValue> samples_;
  ChannelMetaCollection metas_;
  std::vector<std::shared_ptr<const ChannelMeta>> shared_metas_;  // metas_ in shareable form
  bool updated_meta_ = false;
  bool updated_data_ = false;
};

}  // namespace velquist
