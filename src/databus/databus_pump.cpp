/*
 * Switches a logger's sample flow on and off and picks between streaming and polling. start()
 * registers listeners, then _start() sets _poll and, unless the transport streams by itself, asks
 * for the channel list and the capabilities; the answer leads either to start_telemetry with a
 * rate or to a polling thread. Incoming messages go through on_meta and on_sample to the current
 * feeder. A view or recording change recomputes the rate, sends it to a streaming logger and wakes
 * a polling thread. A lost link clears _poll, _running and _starting but leaves _should_run, which
 * is what lets on_connect start again.
 */
#include "databus/databus_pump.h"

#include "util/log.h"
#include "util/threadutil.h"

#include <algorithm>
#include <system_error>

namespace velquist {

const std::vector<std::string>& DataBusPump::TELEMETRY_ACTIVE_VIEWS() {
  static const std::vector<std::string> views{"dash"};
  return views;
}

DataBusPump::DataBusPump(DataBusPumpTimings timings) : timings_(timings) {}

DataBusPump::~DataBusPump() {
  // Dropped first, so a capabilities answer that arrives later can no longer lock its weak pointer
  // and does nothing.
  life_.reset();
  _should_run = false;
  _poll.clear();
  // The polling thread uses this object's members, so it is joined before they go; destroying a
  // std::thread that is still joinable would also end the program.
  end_polling(true);
  detach();
}

// ---------------------------------------------------------------- start

void DataBusPump::start(DataBus& data_bus, LgxApi& vq_api, RecordingStateSource* session_recorder,
                        bool auto_streaming_supported) {
  if (_running || _starting) {
    vlog::debug("DataBusPump: start(), already running, aborting");
    return;
  }
  _should_run = true;
  _auto_streaming_supported = auto_streaming_supported;
  // Registrations are made once per link, bus and recorder, so a restart after a lost link does not
  // make the link call the pump twice.
  attach(data_bus, vq_api, session_recorder);
  if (_poll.is_set()) {
    // Still switched on (a transport that streams by itself): only the channel list may be new.
    meta_is_stale();
    return;
  }
  _start();
}

void DataBusPump::attach(DataBus& data_bus, LgxApi& vq_api, RecordingStateSource* session_recorder) {
  std::lock_guard lock(attach_mutex_);
  if (_data_bus != &data_bus) {
    // The feeder gets a callback that requests the channel list again. It is built before
    // feeder_mutex_ is taken, so the receive thread is held up only for the pointer swap.
    auto feeder = std::make_shared<DataBusFeeder>(data_bus, [this] { meta_is_stale(); });
    std::lock_guard flock(feeder_mutex_);
    feeder_ = std::move(feeder);
    _data_bus = &data_bus;
  }
  if (_session_recorder != session_recorder) {
    // The handle belongs to the old recorder, so it is given back there before the pointer and the
    // handle are overwritten.
    if (_session_recorder) _session_recorder->unbind_on_recording(recording_listener_);
    _session_recorder = session_recorder;
    recording_listener_ = 0;
    if (session_recorder) {
      // The listener reports later changes only, so a recording already under way is read here.
      _is_recording = session_recorder->is_recording();
      recording_listener_ = session_recorder->bind_on_recording([this](bool r) { _on_session_recording(r); });
    }
  }
  LgxApi* old = _vq_api.load();
  if (old != &vq_api) {
    if (old) {
      old->removeListener("s", sample_listener_);
      old->removeListener("meta", meta_listener_);
      old->remove_connect_listener(connect_listener_);
      old->remove_disconnect_listener(disconnect_listener_);
    }
    // Stored before the listeners are registered: a connect event leads to
    // _start_sample_streaming, which gives up when it finds no link.
    _vq_api = &vq_api;
    sample_listener_ = vq_api.addListener("s", [this](const Json& m, MessageSource* s) { on_sample(m, s); });
    meta_listener_ = vq_api.addListener("meta", [this](const Json& m, MessageSource* s) { on_meta(m, s); });
    connect_listener_ = vq_api.add_connect_listener([this] { on_connect(); });
    disconnect_listener_ = vq_api.add_disconnect_listener([this] { on_disconnect(); });
  }
}

void DataBusPump::detach() {
  std::lock_guard lock(attach_mutex_);
  if (_session_recorder) _session_recorder->unbind_on_recording(recording_listener_);
  _session_recorder = nullptr;
  // Exchanging the pointer for null makes a second detach do nothing and lets code that loads the
  // link afterwards see that there is none.
  if (LgxApi* api = _vq_api.exchange(nullptr)) {
    api->removeListener("s", sample_listener_);
    api->removeListener("meta", meta_listener_);
    api->remove_connect_listener(connect_listener_);
    api->remove_disconnect_listener(disconnect_listener_);
  }
}

void DataBusPump::_start() {
  // Repeated from start() because on_connect comes here directly.
  if (_running || _starting) {
    vlog::debug("DataBusPump: _start(), already running or starting, aborting");
    return;
  }
  // Must be set before the capabilities are asked for: on_capabilities drops out when it finds
  // this cleared.
  _poll.set();
  if (_auto_streaming_supported) return;  // the logger's messages arrive unasked
  _start_sample_streaming();
}

void DataBusPump::_start_sample_streaming() {
  LgxApi* api = _vq_api.load();
  if (!api) return;
  vlog::info("DataBusPump: Checking for streaming API support");
  // Set before the requests go out, so a second start or a connect event during the question does
  // not ask twice. _stop clears it.
  _starting = true;
  api->get_meta();
  std::weak_ptr<DataBusPump*> life = life_;
  api->get_capabilities(
      [life](const Json& result) {
        if (auto alive = life.lock()) (*alive)->on_capabilities(result);
      },
      [life](const std::string& error) {
        if (auto alive = life.lock()) (*alive)->on_capabilities_failed(error);
      });
}

void DataBusPump::on_capabilities(const Json& result) {
  // stop() clears the flag, so a late answer cannot switch the flow on again.
  if (!_should_run) return;  // stopped while the question was out
  Capabilities caps;
  try {
    // Read without firmware-version rules: the logger's own flags decide.
    caps.from_json_dict(result.at("capabilities"));
  } catch (const std::exception& e) {
    on_capabilities_failed(e.what());
    return;
  }
  {
    std::lock_guard lock(state_mutex_);
    _vq_capabilities = caps;
  }
  // The link was lost after it answered: the next detection starts over.
  if (!_poll.is_set()) return;
  if (caps.has_streaming()) {
    vlog::info("DataBusPump: device supports streaming");
    // Polling while the logger streams would deliver every sample twice.
    end_polling(false);
    _start_telemetry();
  } else {
    vlog::info("DataBusPump: connected device does not support streaming api");
    _start_polling_telemetry();
  }
  _running = true;
}

// Reached when the query fails and also when an answer cannot be read. Polling is the fallback
// because it needs no streaming support.
void DataBusPump::on_capabilities_failed(const std::string& error) {
  if (!_should_run) return;
  vlog::debug("DataBusPump: capabilities query failed: {}", error);
  vlog::error(
      "DataBusPump: Failed to get capabilities, can't determine if device supports streaming API. Assuming polling");
  // The worker's loop runs only while this is set, and a link lost during the question has cleared
  // it.
  _poll.set();
  _start_polling_telemetry();
}

// ---------------------------------------------------------------- rate

bool DataBusPump::is_telemetry_active() const { return view_active_ || _is_recording; }

int DataBusPump::current_sample_rate() const {
  // The dashboard or a recording alone is enough: recording with another view open still gives 50,
  // and neither gives 1.
  return is_telemetry_active() ? TELEMETRY_RATE_ACTIVE_HZ : TELEMETRY_RATE_IDLE_HZ;
}

std::optional<Capabilities> DataBusPump::vq_capabilities() const {
  std::lock_guard lock(state_mutex_);
  return _vq_capabilities;
}

void DataBusPump::_start_telemetry() {
  if (_auto_streaming_supported) return;  // such a link is never sent a rate
  LgxApi* api = _vq_api.load();
  if (!api) return;
  bool streaming = false;
  {
    std::lock_guard lock(state_mutex_);
    streaming = _vq_capabilities && _vq_capabilities->has_streaming();
  }
  // Called after state_mutex_ is released, so the link is never entered with it held. Without
  // known streaming support nothing is sent; a polling thread picks the rate up itself.
  if (streaming) api->start_telemetry(current_sample_rate());
}

void DataBusPump::on_view_change(const std::string& view_name) {
  {
    std::lock_guard lock(state_mutex_);
    _current_view = view_name;
    const auto& active = TELEMETRY_ACTIVE_VIEWS();
    view_active_ = std::find(active.begin(), active.end(), view_name) != active.end();
  }
  // Must stay outside the block above: _start_telemetry locks state_mutex_ again, and a std::mutex
  // cannot be locked twice by one thread.
  _start_telemetry();
  wake_polling();
}

void DataBusPump::_on_session_recording(bool is_recording) {
  _is_recording = is_recording;
  _start_telemetry();
  wake_polling();
}

void DataBusPump::meta_is_stale() {
  if (LgxApi* api = _vq_api.load()) api->get_meta();
}

// ---------------------------------------------------------------- polling

bool DataBusPump::is_polling() const {
  std::lock_guard lock(poll_mutex_);
  // A worker that left its loop by itself still sits in _sample_thread with ended set, so the
  // presence of the thread alone proves nothing.
  return _sample_thread && !_sample_thread->control->ended && !_sample_thread->control->cancel.is_set();
}

void DataBusPump::_start_polling_telemetry() {
  std::vector<PollThread> finished;
  {
    std::lock_guard lock(poll_mutex_);
    // At most one thread is at work; a repeated call keeps it.
    if (_sample_thread && !_sample_thread->control->ended && !_sample_thread->control->cancel.is_set()) return;
    if (_sample_thread) {
      _sample_thread->control->cancel.set();
      // Moved away rather than overwritten, since assigning to a joinable std::thread ends the
      // program.
      retired_.push_back(std::move(*_sample_thread));
      _sample_thread.reset();
    }
    // Threads that have ended are joined at once; one still finishing its last poll is joined later.
    for (auto it = retired_.begin(); it != retired_.end();) {
      if (it->control->ended) {
        finished.push_back(std::move(*it));
        it = retired_.erase(it);
      } else {
        ++it;
      }
    }
    auto control = std::make_shared<PollControl>();
    PollThread t;
    t.control = control;
    t.thread = std::thread([this, control] { sample_worker(*control); });
    _sample_thread = std::move(t);
  }
  // Joined after poll_mutex_ is released. These threads have already set ended, so the wait covers
  // only their exit.
  for (auto& f : finished) f.thread.join();
}

void DataBusPump::wake_polling() {
  std::lock_guard lock(poll_mutex_);
  // Ends the current pause, so a change from 1 to 50 a second takes effect without waiting out the
  // rest of the second.
  if (_sample_thread) _sample_thread->control->wake.set();
}

void DataBusPump::end_polling(bool join) {
  std::vector<PollThread> to_join;
  {
    std::lock_guard lock(poll_mutex_);
    if (_sample_thread) {
      // Set before wake, so a thread roused from its pause finds cancel set when it tests its loop
      // condition.
      _sample_thread->control->cancel.set();
      _sample_thread->control->wake.set();
      retired_.push_back(std::move(*_sample_thread));
      _sample_thread.reset();
    }
    // Without join the thread stays in retired_, where a later joining call or the next polling
    // start collects it.
    if (!join) return;
    const auto self = std::this_thread::get_id();
    for (auto it = retired_.begin(); it != retired_.end();) {
      if (it->thread.get_id() == self) {
        ++it;  // a polling thread never waits for itself; it is joined by a later stop
      } else {
        to_join.push_back(std::move(*it));
        it = retired_.erase(it);
      }
    }
  }
  // Joined without poll_mutex_: a polling thread that notices a lost link enters end_polling
  // itself and needs that mutex to finish.
  for (auto& t : to_join) {
    if (!t.thread.joinable()) continue;
    try {
      t.thread.join();
    } catch (const std::system_error& e) {
      vlog::warning("DataBusPump: Failed to join sample_worker: {}", e.what());
    }
  }
}

bool DataBusPump::pause(ThreadEvent& wake, double seconds) {
  return timings_.clock ? timings_.clock->pause(wake, seconds) : wake.wait(seconds);
}

void DataBusPump::sample_worker(PollControl& control) {
  vlog::info("DataBusPump: sample_worker polling starting");
  while (_poll.is_set() && !control.cancel.is_set()) {
    try {
      LgxApi* api = _vq_api.load();
      if (!api) break;
      // Cleared before the request, so a rate change arriving while sample() runs still cuts the
      // following pause short.
      control.wake.clear();
      api->sample();
      // The rate is read anew on each round: 50 gives a pause of 0.02 s, 1 gives a full second.
      // The time sample() takes comes on top.
      pause(control.wake, 1.0 / current_sample_rate());
    } catch (const std::exception& e) {
      vlog::error("DataBusPump: Exception in sample_worker: {}", e.what());
      // Waits on cancel instead of wake, so a rate change does not shorten the recovery pause but
      // a stop does.
      pause(control.cancel, timings_.SAMPLE_POLL_EXCEPTION_RECOVERY);
    }
  }
  vlog::info("DataBusPump: sample_worker exiting");
  // Set after the last use of the link; from here on the thread may be collected and joined by
  // _start_polling_telemetry.
  control.ended = true;
  safe_thread_exit();
}

// ---------------------------------------------------------------- stop

void DataBusPump::stop() {
  // Cleared before _stop, so a reconnect or a late capabilities answer meanwhile does not start
  // the pump again.
  _should_run = false;
  _stop(false);
}

void DataBusPump::_stop(bool disconnected) {
  _poll.clear();
  _running = false;
  _starting = false;
  bool streaming = false;
  {
    std::lock_guard lock(state_mutex_);
    streaming = _vq_capabilities && _vq_capabilities->has_streaming();
  }
  // A lost link cannot be told to stop, and a transport that streams by itself was never sent a
  // rate.
  if (streaming && !disconnected && !_auto_streaming_supported) {
    if (LgxApi* api = _vq_api.load()) api->stop_telemetry();
  }
  // The disconnect path may run on a thread that holds the link's send lock (which a polling thread
  // may be waiting for) or on the polling thread itself: there it only tells the thread to end.
  end_polling(!disconnected);
}

void DataBusPump::stopDataPump() {
  // Only polling is affected: _should_run, _running and a streaming logger stay as they are.
  _poll.clear();
  end_polling(true);
}

void DataBusPump::on_disconnect() { _stop(true); }

void DataBusPump::on_connect() {
  if (_should_run) _start();
}

// ---------------------------------------------------------------- incoming messages

std::shared_ptr<DataBusFeeder> DataBusPump::feeder() const {
  // Returns a shared copy, so a message being decoded keeps its feeder alive even if attach
  // replaces it meanwhile. Before the first start it is null and messages are dropped.
  std::lock_guard lock(feeder_mutex_);
  return feeder_;
}

void DataBusPump::on_meta(const Json& message, MessageSource*) {
  if (auto f = feeder()) f->on_meta(message);
}

void DataBusPump::on_sample(const Json& message, MessageSource*) {
  if (auto f = feeder()) f->on_sample(message);
}

}  // namespace velquist
