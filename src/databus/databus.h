#pragma once
// The in-process live data bus: the logger's current channel metadata and the latest value of every
// channel, derived channels added by filters, and the listeners that hear of every change.
//
// Updates and notifications run on the logger link's receive thread under one lock that is not
// re-entrant: a listener must not block and must not feed the bus. Listeners receive the bus's own
// maps; one that keeps them past the call, or uses them on another thread, copies what it needs.
// Listeners may be added and removed from any thread, also while a notification runs (it walks the
// lists as they were when it began).
#include "channel/channel_meta.h"
#include "channel/channel_meta_collection.h"
#include "databus/channel_values.h"
#include "databus/filter/data_filter.h"
#include "databus/sample.h"
#include "util/listeners.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velquist {

class DataBus {
 public:
  using MetaListener = std::function<void(const ChannelMetaMap&)>;
  using SampleListener = std::function<void(const ChannelValueMap&)>;
  using ChannelListener = std::function<void(double)>;
  // Receives a listener failure once per notification (the crash reporter in the application).
  using ExceptionReporter = std::function<void(const std::string& prefix, std::exception_ptr)>;

  static constexpr const char* NOTIFY_ERROR_PREFIX = "Databus: error during notify_listeners: ";

  DataBus() = default;
  DataBus(const DataBus&) = delete;
  DataBus& operator=(const DataBus&) = delete;

  // Replaces the metadata with the logger's channel list plus the filters' channels and clears every
  // value. The metadata listeners hear of it with the next sample. The logger's own channel of a computed
  // one (sent under exactly the computed name while the filter adds it) gives way to it; any other channel
  // named like a name a filter writes goes by a name of its own, as a twin does ("lapdelta 2").
  void update_channel_meta(const ChannelMetaCollection& collection);
  // The channels of the current list that go by another name than the one the logger sent, in list order:
  // twins the list named apart and channels named like a computed one.
  std::vector<ChannelRename> renamed() const;
  // Stores the decoded values, runs the filters and notifies the listeners.
  void update_samples(const Sample& sample);

  ListenerHandle addMetaListener(MetaListener listener);
  // Returns whether the listener was registered (an unknown one is logged at debug level).
  bool remove_meta_listener(ListenerHandle handle);
  ListenerHandle addSampleListener(SampleListener listener);
  ListenerHandle add_sample_listener(SampleListener listener) { return addSampleListener(std::move(listener)); }
  bool remove_sample_listener(ListenerHandle handle);
  ListenerHandle addChannelListener(const std::string& name, ChannelListener listener);
  // An unknown listener is silently ignored.
  void removeChannelListener(const std::string& name, ListenerHandle handle);

  // How many listeners of each kind are registered.
  std::size_t meta_listener_count() const;
  std::size_t sample_listener_count() const;

  // Appends the filter and merges the channels it adds for the current metadata at once.
  void add_data_filter(std::shared_ptr<DataFilter> filter);

  // A copy of the current metadata map (empty before any metadata arrived).
  ChannelMetaMap getMeta() const;
  // The latest value of a channel; throws std::out_of_range for a channel without a value.
  double getData(const std::string& name) const;
  // A copy of the latest values.
  ChannelValueMap get_channel_data() const;

  // Set at the first metadata update and never cleared.
  bool lgx_meta_read() const { return lgx_meta_read_.load(); }

  // Failures are always logged; the reporter additionally receives the last failure of a notification.
  void set_exception_reporter(ExceptionReporter reporter);

 private:
  template <typename Fn>
  struct Entry {
    ListenerHandle handle;
    Fn fn;
  };
  template <typename Fn>
  using List = std::vector<Entry<Fn>>;
  using ChannelListenerMap = std::unordered_map<std::string, List<ChannelListener>>;

  void notify_listeners();
  ListenerHandle next_handle() { return ++last_handle_; }

  // update_lock_ serialises updates and notifications (not re-entrant).
  mutable std::mutex update_lock_;
  ChannelMetaMap channel_metas_;
  ChannelValueMap channel_data_;
  std::vector<ChannelRename> renamed_;
  // The decoded list's names the bus keeps under another name (empty: dropped); update_lock_.
  std::unordered_map<std::string, std::string> value_names_;
  std::vector<std::shared_ptr<DataFilter>> data_filters_;
  bool meta_updated_ = false;
  std::atomic<bool> lgx_meta_read_{false};

  // Guards the value and metadata maps against readers on other threads; never held while listeners
  // run, so a listener that reads through getData/getMeta cannot deadlock.
  mutable std::mutex read_lock_;

  // Listener lists are replaced whole on every change, so a notification keeps the version it began with.
  mutable std::mutex listeners_lock_;
  std::atomic<ListenerHandle> last_handle_{0};
  std::shared_ptr<const List<MetaListener>> meta_listeners_ = std::make_shared<const List<MetaListener>>();
  std::shared_ptr<const List<SampleListener>> sample_listeners_ = std::make_shared<const List<SampleListener>>();
  std::shared_ptr<const ChannelListenerMap> channel_listeners_ = std::make_shared<const ChannelListenerMap>();
  ExceptionReporter reporter_;
};

}  // namespace velquist
