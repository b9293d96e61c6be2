#include "databus/databus.h"

#include "channel/channel_names.h"
#include "util/log.h"

#include <map>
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
  ChannelMetaMap metas;
  std::map<std::string, std::string> sent;  // channel_name_key of each of the logger's channels -> its name
  for (const auto& meta : collection.channel_metas) {
    metas[meta.name] = meta;
    sent.emplace(channel_name_key(meta.name), meta.name);
  }
  for (const auto& filter : data_filters_) {
    for (auto& [name, meta] : filter->get_channel_meta(metas)) {
      // A logger channel named alike would share the derived one's place (and the store's column): it gives way.
      if (const auto it = sent.find(channel_name_key(name)); it != sent.end()) {
        vlog::warning("DataBus: the logger's channel \"{}\" gives way to the one the program computes as \"{}\"; "
                      "rename it on the logger to keep its own values",
                      vlog::outside_text(it->second), name);
        metas.erase(it->second);
        sent.erase(it);
      }
      metas[name] = meta;
    }
  }
  {
    std::lock_guard read_guard(read_lock_);
    channel_data_.clear();
    channel_metas_ = std::move(metas);
  }
  meta_updated_ = true;
  lgx_meta_read_ = true;
}

void DataBus::update_samples(const Sample& sample) {
  std::lock_guard guard(update_lock_);
  {
    std::lock_guard read_guard(read_lock_);
    for (const auto& sv : sample.samples()) channel_data_[sv.channelMeta->name] = sv.value;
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
