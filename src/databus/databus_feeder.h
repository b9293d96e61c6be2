#pragma once
// Feeds the data bus from the logger's decoded "meta" and "s" messages. The data bus pump registers
// on_meta and on_sample with the message dispatcher and supplies request_meta, which sends
// {"getMeta": null} to the logger.
//
// A channel list that names a channel like an earlier one gives it a name of its own ("OilTemp 2",
// ChannelMetaCollection::name_apart), and so does the bus for a channel named like one it computes
// ("lapdelta 2"); each kind is told in one warning that names them each time the renamed channels change.
//
// A sample that does not fit the current channel list is dropped and the logger is asked for its
// metadata: once, then the next SAMPLES_TO_WAIT_FOR_META undecodable samples are ignored, and the one
// after asks again. A metadata message resets the count.
#include "databus/databus.h"
#include "databus/sample.h"
#include "util/json.h"
#include "util/report_limiter.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace velquist {

class DataBusFeeder {
 public:
  static constexpr int SAMPLES_TO_WAIT_FOR_META = 10;

  using RequestMeta = std::function<void()>;

  // The bus must outlive the feeder.
  DataBusFeeder(DataBus& data_bus, RequestMeta request_meta);

  // {"meta": [record, ...]}: the new channel list for the decoder and the bus. A record that cannot
  // be read throws (to the dispatcher, which logs it) and changes nothing.
  void on_meta(const Json& message);
  // {"s": {...}}: decodes the sample and hands it to the bus. An undecodable sample is logged and
  // handled by the metadata rule above; other failures propagate to the caller. A message that brings no
  // sample (its "s" no object, empty, or without data) stores nothing: the bus keeps its values and its
  // listeners hear nothing, and such messages are told in one warning at most once a second with their
  // count. One with a channel list and no data replaces the metadata, as a metadata message does.
  void on_sample(const Json& message);

  void set_request_meta(RequestMeta request_meta);

  // The decoder; its channel list persists between messages. Receive thread only.
  const Sample& sample() const { return sample_; }
  int meta_is_stale_counter() const { return meta_is_stale_counter_.load(); }

 private:
  void request_meta_handler();
  // Warns of the channels the bus goes by other names than the logger's, unless they are the ones told last.
  // Receive thread.
  void tell_renamed(const std::vector<ChannelRename>& renamed);

  DataBus& data_bus_;
  RequestMeta request_meta_;
  Sample sample_;
  std::atomic<int> meta_is_stale_counter_{0};
  ReportLimiter no_sample_;      // sample messages that brought no sample; receive thread
  std::string no_sample_last_;  // the last of them, by its kind and length
  std::vector<ChannelRename> renamed_told_;  // the renamed channels last warned of; receive thread
};

}  // namespace velquist
