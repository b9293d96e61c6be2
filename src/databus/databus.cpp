#include "databus/databus.h"

#include "channel/channel_names.h"
#include "util/log.h"

#include <set>
#include <stdexcept>

namespace velquist {

namespace {

std::string databus_exception_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

template <typename List>
std::shared_ptr<const List> without(const List& list, ListenerHandle handle, bool& found) {
  auto copy = std::make_shared<List>();
  copy->reserve(list.size());
  found = false;
  for (const auto& e : list) {
    if (e.handle == handle) {
      found = true;
    } else {
      copy->push_back(e);
    }
  }
  return copy;
}

}  // namespace

void DataBus::update_channel_meta(const ChannelMetaCollection& collection) {
  std::lock_guard guard(update_lock_);
  const std::vector<ChannelMeta>& list = collection.channel_metas;
  // Each channel's name as the logger sent it (the list may have named twins apart).
  std::vector<const std::string*> sent(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) sent[i] = &list[i].name;
  for (const ChannelRename& r : collection.renamed) {
    if (r.index < list.size()) sent[r.index] = &r.sent;
  }

  // The channels the filters add for this list, each filter asked with the channels before it.
  ChannelMetaMap derived;
  {
    ChannelMetaMap asked;
    for (const ChannelMeta& meta : list) asked[meta.name] = meta;
    for (const auto& filter : data_filters_) {
      for (auto& [name, meta] : filter->get_channel_meta(asked)) {
        asked[name] = meta;
        derived[name] = std::move(meta);
      }
    }
  }
  // Every name a filter writes, also where it adds no metadata: those names are the program's.
  std::vector<std::string> computed;
  std::set<std::string> computed_keys;
  for (const auto& filter : data_filters_) {
    for (std::string& name : filter->channel_names()) {
      if (computed_keys.insert(channel_name_key(name)).second) computed.push_back(std::move(name));
    }
  }

  // The logger's own channel of a computed one (the lap section's BestLap and LapDelta, whose names it fixes)
  // gives way to it: the same value, computed from the same lap times.
  std::vector<bool> gives_way(list.size(), false);
  for (const auto& entry : derived) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!gives_way[i] && *sent[i] == entry.first) {
        gives_way[i] = true;
        break;
      }
    }
  }
  // Any other channel named like a computed one is a channel of the user's (a heart rate named "lapdelta"): it
  // is named apart as a twin is, the computed name counting as the earlier one, so its values stay its own.
  std::vector<std::string> names = computed;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!gives_way[i]) names.push_back(*sent[i]);
  }
  names = names_apart(names);

  ChannelMetaMap metas;
  std::unordered_map<std::string, std::string> value_names;
  std::vector<ChannelRename> renamed;
  std::size_t k = computed.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (gives_way[i]) {
      // Under the computed name its values are written over by the filter; under a twin's name, dropped.
      if (list[i].name != *sent[i]) value_names.emplace(list[i].name, std::string());
      continue;
    }
    ChannelMeta meta = list[i];
    std::string& name = names[k++];
    if (name != *sent[i]) renamed.push_back(ChannelRename{i, *sent[i], name, computed_keys.count(channel_name_key(*sent[i])) > 0});
    if (name != meta.name) value_names.emplace(meta.name, name);
    meta.name = std::move(name);
    metas[meta.name] = std::move(meta);
  }
  for (auto& [name, meta] : derived) metas[name] = std::move(meta);
  {
    std::lock_guard read_guard(read_lock_);
    channel_data_.clear();
    channel_metas_ = std::move(metas);
    renamed_ = std::move(renamed);
  }
  value_names_ = std::move(value_names);
  meta_updated_ = true;
  lgx_meta_read_ = true;
}

void DataBus::update_samples(const Sample& sample) {
  std::lock_guard guard(update_lock_);
  {
    std::lock_guard read_guard(read_lock_);
    if (value_names_.empty()) {
      for (const auto& sv : sample.samples()) channel_data_[sv.channelMeta->name] = sv.value;
    } else {
      for (const auto& sv : sample.samples()) {
        const auto it = value_names_.find(sv.channelMeta->name);
        if (it == value_names_.end()) {
          channel_data_[sv.channelMeta->name] = sv.value;
        } else if (!it->second.empty()) {
          channel_data_[it->second] = sv.value;
        }
      }
    }
    for (const auto& filter : data_filters_) filter->filter(channel_data_);
  }
  notify_listeners();
}

void DataBus::notify_listeners() {
  // Snapshots of the lists as they are now; a change during the calls takes effect next sample.
  std::shared_ptr<const List<MetaListener>> meta_listeners;
  std::shared_ptr<const List<SampleListener>> sample_listeners;
  std::shared_ptr<const ChannelListenerMap> channel_listeners;
  ExceptionReporter reporter;
  {
    std::lock_guard guard(listeners_lock_);
    meta_listeners = meta_listeners_;
    sample_listeners = sample_listeners_;
    channel_listeners = channel_listeners_;
    reporter = reporter_;
  }

  // Every failing listener is logged and the others still run: the session recorder among them must
  // not lose a sample because some other listener failed.
  std::exception_ptr failure;
  auto guarded = [&failure](const char* kind, const std::string& name, auto&& call) {
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
      vlog::error("Databus: {} listener failed{}{}: {}", kind, name.empty() ? "" : " for ", vlog::escape_controls(name),
                  vlog::escape_controls(databus_exception_text(failure)));
    }
  };

  if (meta_updated_) {
    meta_updated_ = false;
    for (const auto& e : *meta_listeners) guarded("meta", {}, [&] { e.fn(channel_metas_); });
  }
  if (!channel_listeners->empty()) {
    for (const auto& entry : channel_data_) {
      const auto& name = entry.first;
      auto it = channel_listeners->find(name);
      if (it == channel_listeners->end()) continue;
      for (const auto& e : it->second) guarded("channel", name, [&] { e.fn(entry.second); });
    }
  }
  for (const auto& e : *sample_listeners) guarded("sample", {}, [&] { e.fn(channel_data_); });

  if (failure && reporter) {
    try {
      reporter(NOTIFY_ERROR_PREFIX, failure);
    } catch (...) {
      vlog::log_exception(spdlog::level::err, "Databus: crash reporter failed: ");
    }
  }
}

ListenerHandle DataBus::addMetaListener(MetaListener listener) {
  std::lock_guard guard(listeners_lock_);
  auto copy = std::make_shared<List<MetaListener>>(*meta_listeners_);
  const ListenerHandle h = next_handle();
  copy->push_back({h, std::move(listener)});
  meta_listeners_ = std::move(copy);
  return h;
}

bool DataBus::remove_meta_listener(ListenerHandle handle) {
  std::lock_guard guard(listeners_lock_);
  bool found = false;
  auto copy = without(*meta_listeners_, handle, found);
  if (!found) {
    vlog::debug("Could not remove meta listener {}: {}", handle, "not registered");
    return false;
  }
  meta_listeners_ = std::move(copy);
  return true;
}

ListenerHandle DataBus::addSampleListener(SampleListener listener) {
  std::lock_guard guard(listeners_lock_);
  auto copy = std::make_shared<List<SampleListener>>(*sample_listeners_);
  const ListenerHandle h = next_handle();
  copy->push_back({h, std::move(listener)});
  sample_listeners_ = std::move(copy);
  return h;
}

bool DataBus::remove_sample_listener(ListenerHandle handle) {
  std::lock_guard guard(listeners_lock_);
  bool found = false;
  auto copy = without(*sample_listeners_, handle, found);
  if (!found) {
    vlog::debug("Could not remove sample listener {}: {}", handle, "not registered");
    return false;
  }
  sample_listeners_ = std::move(copy);
  return true;
}

ListenerHandle DataBus::addChannelListener(const std::string& name, ChannelListener listener) {
  std::lock_guard guard(listeners_lock_);
  auto copy = std::make_shared<ChannelListenerMap>(*channel_listeners_);
  const ListenerHandle h = next_handle();
  (*copy)[name].push_back({h, std::move(listener)});
  channel_listeners_ = std::move(copy);
  return h;
}

void DataBus::removeChannelListener(const std::string& name, ListenerHandle handle) {
  std::lock_guard guard(listeners_lock_);
  auto it = channel_listeners_->find(name);
  if (it == channel_listeners_->end()) return;
  bool found = false;
  auto remaining = without(it->second, handle, found);
  if (!found) return;
  auto copy = std::make_shared<ChannelListenerMap>(*channel_listeners_);
  if (remaining->empty()) {
    copy->erase(name);
  } else {
    (*copy)[name] = *remaining;
  }
  channel_listeners_ = std::move(copy);
}

void DataBus::add_data_filter(std::shared_ptr<DataFilter> filter) {
  if (!filter) throw std::invalid_argument("DataBus: no filter given");
  std::lock_guard guard(update_lock_);
  auto added = filter->get_channel_meta(channel_metas_);
  data_filters_.push_back(std::move(filter));
  std::lock_guard read_guard(read_lock_);
  for (auto& [name, meta] : added) channel_metas_[name] = meta;
}

std::vector<ChannelRename> DataBus::renamed() const {
  std::lock_guard guard(read_lock_);
  return renamed_;
}

ChannelMetaMap DataBus::getMeta() const {
  std::lock_guard guard(read_lock_);
  return channel_metas_;
}

double DataBus::getData(const std::string& name) const {
  std::lock_guard guard(read_lock_);
  if (const double* v = channel_data_.find(name)) return *v;
  throw std::out_of_range("DataBus: no value for channel " + name);
}

ChannelValueMap DataBus::get_channel_data() const {
  std::lock_guard guard(read_lock_);
  return channel_data_;
}

void DataBus::set_exception_reporter(ExceptionReporter reporter) {
  std::lock_guard guard(listeners_lock_);
  reporter_ = std::move(reporter);
}

std::size_t DataBus::meta_listener_count() const {
  std::lock_guard lock(listeners_lock_);
  return meta_listeners_->size();
}

std::size_t DataBus::sample_listener_count() const {
  std::lock_guard lock(listeners_lock_);
  return sample_listeners_->size();
}

}  // namespace velquist
