#include "dashboard/live_lap.h"

#include "databus/databus.h"
#include "settings/velquist_user_prefs.h"
#include "util/frame_clock.h"
#include "util/json.h"
#include "util/log.h"

#include <algorithm>
#include <stdexcept>

namespace velquist {

LiveLap::LiveLap(LiveLapListener& listener, VelquistUserPrefs* prefs, std::string prefs_section,
                 std::function<void(const ChannelValueMap&)> on_sample)
    : listener_(listener), prefs_(prefs), prefs_section_(std::move(prefs_section)), on_sample_(std::move(on_sample)) {}

LiveLap::~LiveLap() { stop(); }

const SourceRef& LiveLap::source() {
  static const SourceRef live = SourceRef::live();
  return live;
}

void LiveLap::listen(DataBus& bus) {
  if (bus_) return;
  bus_ = &bus;
  meta_listener_ = bus.addMetaListener([this](const ChannelMetaMap& m) { on_meta(m, Channels::Logger); });
  sample_listener_ = bus.add_sample_listener([this](const ChannelValueMap& v) { on_sample_bus(v); });
  ChannelMetaMap current = bus.getMeta();
  if (!current.empty()) {
    on_meta(current, Channels::Logger);
  } else if (auto cached = read_cached_channel_meta()) {
    on_meta(*cached);
  }
}

void LiveLap::stop() {
  lifeline_.cut();
  if (!bus_) return;
  if (meta_listener_) bus_->remove_meta_listener(meta_listener_);
  if (sample_listener_) bus_->remove_sample_listener(sample_listener_);
  meta_listener_ = sample_listener_ = 0;
  bus_ = nullptr;
}

// ------------------------------------------------------------------------------------------ metadata

bool LiveLap::same_metas(const ChannelMetaMap& a, const ChannelMetaMap& b) {
  if (a.size() != b.size()) return false;
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first) return false;
    const ChannelMeta& x = ia->second;
    const ChannelMeta& y = ib->second;
    if (x.name != y.name || x.units != y.units || x.min != y.min || x.max != y.max || x.precision != y.precision ||
        x.sampleRate != y.sampleRate) {
      return false;
    }
  }
  return true;
}

void LiveLap::on_meta(const ChannelMetaMap& channel_metas, Channels from) {
  if (!on_gui_thread()) {
    // The bus's map changes after this call returns: hand over a copy.
    post_to_gui(lifeline_.guard([this, copy = channel_metas, from] { on_meta_gui(copy, from); }));
    return;
  }
  on_meta_gui(channel_metas, from);
}

void LiveLap::on_meta_gui(const ChannelMetaMap& metas, Channels from) {
  if (!metas.empty()) channels_from_ = from;
  // The logger resends identical metadata often.
  if (same_metas(metas, cached_channel_metas_)) return;
  cached_channel_metas_ = metas;
  store_channel_meta(metas);
  if (metas.empty()) return;
  listener_.live_channels_changed(metas);
  frame_clock().next_frame(lifeline_.guard([this, metas](double) { rebuild(metas); }));
}

void LiveLap::rebuild(const ChannelMetaMap& metas) {
  if (lap_ && !withheld_) listener_.live_lap_withdrawn(source());
  channel_metas_ = metas;
  told_missing_.clear();
  if (lap_) {
    lap_->update_meta(metas, source());
  } else {
    lap_ = std::make_unique<LapData>(metas, source());
  }
  held_ = HeldUpdates{};
  ++rebuilds_;
  // Hidden, the lap is offered when shown: the data the pages ask for is answered a frame later and by then
  // holds samples that would also be held back, and so told them twice.
  withheld_ = !listener_.live_lap_shown();
  if (!withheld_) listener_.live_lap_offered(source());
}

void LiveLap::store_channel_meta(const ChannelMetaMap& metas) {
  if (!prefs_) return;
  Json list = Json::array();
  for (const auto& [name, meta] : metas) list.push_back(meta.to_dict());
  prefs_->set_pref(prefs_section_, LAST_CHANNEL_META, list.dump());
}

std::optional<ChannelMetaMap> LiveLap::read_cached_channel_meta() const {
  if (!prefs_) return std::nullopt;
  const std::string text = prefs_->get_pref(prefs_section_, LAST_CHANNEL_META, "");
  // "{}" is the default and "[]" what empty metadata stores: nothing cached either way.
  if (text.empty() || text == "{}" || text == "[]") return std::nullopt;
  try {
    const Json list = json::parse_lenient(text);
    if (!list.is_array()) throw std::invalid_argument("not a list of channels");
    ChannelMetaMap metas;
    for (const Json& obj : list) {
      if (!obj.is_object()) throw std::invalid_argument("a channel is not an object");
      ChannelMeta meta;
      meta.from_json(obj);
      metas.set(meta.name, meta);
    }
    if (metas.empty()) return std::nullopt;
    return metas;
  } catch (const std::exception& e) {
    // Logged under the screen's name, as the logs have always read.
    vlog::error("DashboardView: could not read the cached channel metadata: {}", e.what());
    return std::nullopt;
  }
}

// ------------------------------------------------------------------------------------------ samples

void LiveLap::on_sample_bus(const ChannelValueMap& values) {
  // On the link's receive thread under the bus lock: copy, hand over, return. Samples that arrive while
  // a hand-over is pending join it, so the GUI takes them in one go per frame.
  bool post = false;
  {
    std::lock_guard lock(pending_lock_);
    // The lap keeps no more than this anyway: a stalled GUI thread cannot make the queue grow.
    if (pending_.samples.size() >= LapData::MAX_LENGTH) pending_.samples.erase(pending_.samples.begin());
    pending_.samples.push_back(values);
    post = !pending_.posted;
    pending_.posted = true;
  }
  if (post) post_to_gui(lifeline_.guard([this] { drain_samples(); }));
}

std::size_t LiveLap::queued() const {
  std::lock_guard lock(pending_lock_);
  return pending_.samples.size();
}

void LiveLap::drain_samples() {
  std::vector<ChannelValueMap> batch;
  {
    std::lock_guard lock(pending_lock_);
    batch.swap(pending_.samples);
    pending_.posted = false;
  }
  const bool hidden = !listener_.live_lap_shown();
  if (hidden && held_.appended == 0 && lap_) held_.length_told = lap_->length();
  std::size_t appended = 0, removed = 0;
  long long last_index = -1;
  const ChannelValueMap* newest = nullptr;
  for (const ChannelValueMap& sample : batch) {
    if (apply_sample(sample, appended, removed, last_index)) newest = &sample;
  }
  if (newest && on_sample_) on_sample_(*newest);
  if (appended == 0) return;
  listener_.live_samples_appended();
  if (hidden) {
    // The lap (and with it the alerts) goes on; a hidden gauge would only cost frames.
    held_.appended += appended;
    held_.last_index = last_index;
    return;
  }
  tell_update(appended, removed, last_index);
}

bool LiveLap::apply_sample(const ChannelValueMap& sample, std::size_t& appended, std::size_t& removed,
                           long long& last_index) {
  if (!lap_) return false;
  const std::size_t before = lap_->length();
  const auto result = lap_->append_lapdata(sample);
  if (!result) return false;
  const std::size_t length = result->first;
  if (length == 0) return true;
  // Only an append that actually dropped the oldest value reports one removed.
  if (before == LapData::MAX_LENGTH && length == LapData::MAX_LENGTH) ++removed;
  ++appended;
  last_index = static_cast<long long>(length) - 1;
  return true;
}

void LiveLap::shown_again() {
  if (withheld_) {
    // The data they now ask for holds all that was held back.
    withheld_ = false;
    held_ = HeldUpdates{};
    listener_.live_lap_offered(source());
    return;
  }
  if (held_.appended == 0 || !lap_) return;
  // More than the lap holds came while hidden: the gauges take the whole lap as new and drop all they had,
  // which leaves them as the lap is.
  const std::size_t length = lap_->length();
  const std::size_t appended = std::min(held_.appended, length);
  const std::size_t removed = held_.length_told + appended - length;
  const long long last_index = held_.last_index;
  held_ = HeldUpdates{};
  tell_update(appended, removed, last_index);
}

void LiveLap::tell_update(std::size_t appended, std::size_t removed, long long last_index) {
  appended_total_ += appended;
  removed_total_ += removed;
  listener_.live_update(source(), appended, removed, last_index);
}

// ------------------------------------------------------------------------------------------ data source

std::vector<ChannelMeta> LiveLap::get_channel_list() const {
  std::vector<ChannelMeta> out;
  for (const auto& [name, meta] : channel_metas_) out.push_back(meta);
  return out;
}

void LiveLap::get_channel_data(const SourceRef& source_ref, const std::vector<std::string>& channels,
                               ChannelResultsCallback callback, const std::vector<std::string>& optional) {
  // Logged under the screen's name, as the logs have always read.
  if (!lap_) {
    vlog::error("DashboardView: could not find channel data for source_ref {}", source_ref.to_string());
    return;
  }
  ChannelResults results;
  for (const std::string& channel : channels) {
    if (channel == "*") {
      for (const auto& entry : lap_->channel_data()) results.set(entry.channel, entry.data);
      break;
    }
    if (auto data = lap_->find(channel)) {
      results.set(channel, std::move(data));
    } else {
      const bool expected = channels_from_ != Channels::Logger ||
                            std::find(optional.begin(), optional.end(), channel) != optional.end();
      tell_missing(channel, source_ref, expected);
    }
  }
  frame_clock().next_frame(lifeline_.guard([results = std::move(results), callback = std::move(callback)](double) {
    callback(results);
  }));
}

void LiveLap::tell_missing(const std::string& channel, const SourceRef& source_ref, bool expected) {
  // Every gauge asks again whenever the lap is offered: what the list lacks does not change until it does.
  const auto [told, first] = told_missing_.try_emplace(channel, false);
  // Logged under the screen's name, as the logs have always read.
  if (!expected && !told->second) {
    told->second = true;
    vlog::warning("DashboardView: Channel {} not found for source_ref {}", channel, source_ref.to_string());
  } else if (first) {
    vlog::debug("DashboardView: Channel {} not found for source_ref {}", channel, source_ref.to_string());
  }
}

}  // namespace velquist
