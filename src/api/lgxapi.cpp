#include "api/lgxapi.h"

#include "util/gui_thread.h"
#include "util/log.h"
#include "util/threadutil.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace velquist {

namespace {

// The job was cut short because the client is stopping.
class SequenceStopped : public std::runtime_error {
 public:
  SequenceStopped() : std::runtime_error("Connection closed") {}
};

// The exception's class name without namespaces, for log lines.
std::string lgxapi_type_name(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  std::free(demangled);
  auto pos = name.rfind("::");
  return pos == std::string::npos ? name : name.substr(pos + 2);
}

bool log_enabled(spdlog::level::level_enum level) { return spdlog::default_logger_raw()->should_log(level); }

}  // namespace

std::vector<Json> LgxCmd::present_args() const {
  std::vector<Json> args;
  for (const auto* v : {&payload, &index, &option, &last}) {
    if (v->has_value()) args.push_back(**v);
  }
  return args;
}

LgxApi::LgxApi(LinkSettings* settings, std::function<void()> on_disconnect, std::function<void()> on_connect,
               LgxApiOptions options)
    : settings_(settings),
      timings_(options.timings),
      clock_(options.clock),
      dispatcher_(options.dispatcher ? *options.dispatcher : ApiDispatcher::get_instance()),
      comms_(std::move(options.comms)) {
  shared_->msg_rx_timeout = timings_.DEFAULT_MSG_RX_TIMEOUT;
  auto_recover_.set();
  if (on_disconnect) _disconnect_listeners.add(std::move(on_disconnect));
  if (on_connect) _connect_listeners.add(std::move(on_connect));
  cmd_complete_id_ = dispatcher_.new_listener_id();
  // Virtual-channel values from the cloud link go on to the logger; the logger's own are not echoed.
  // Only the "setVChan" value is forwarded, as a command of its own.
  vchan_forwarder_id_ = dispatcher_.add_listener("setVChan", [this](const Json& msg, MessageSource* source) {
    if (source == this) return;
    auto it = msg.find("setVChan");
    if (it == msg.end()) return;
    Json command = Json::object();
    command["setVChan"] = *it;
    send_api_msg(command);
  });
}

LgxApi::~LgxApi() {
  shutdown_api();
  dispatcher_.remove_listener("setVChan", vchan_forwarder_id_);
}

// ---------------------------------------------------------------- start and stop

void LgxApi::init_api(std::shared_ptr<Comms> comms) {
  std::lock_guard lock(init_lock);
  if (rx_thread_.joinable() || cmd_sequence_thread_.joinable() || auto_detect_thread_.joinable()) shutdown_api();
  {
    std::lock_guard state(state_mutex_);
    if (comms_ && comms_ != comms) lines_dropped_before_ += comms_->dropped_lines();
    comms_ = comms;
    named_device_ = comms ? comms->device() : std::nullopt;
    last_search_failure_.clear();
  }
  device_failures_.clear();  // a new transport: its failures are news (the search thread is not running)
  stopping_.clear();
  port_opened_.clear();
  running_.set();
  rx_thread_ = std::thread([this] { msg_rx_worker(); });
  cmd_sequence_thread_ = std::thread([this] { cmd_sequence_worker(); });
  start_auto_detect_worker();
  std::weak_ptr<Comms> weak = comms;
  keep_alive_ = frame_clock().schedule_interval(
      [weak](double) {
        if (auto c = weak.lock()) {
          try {
            c->keep_alive();
          } catch (const std::exception& e) {
            vlog::warning("LGXAPI: keep alive failed: {}", e.what());
          }
        }
      },
      timings_.COMMS_KEEP_ALIVE_TIMEOUT);
}

void LgxApi::join_worker(std::thread& t) {
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    t.detach();  // a worker that stops the client itself ends on its own
  } else {
    t.join();
  }
}

void LgxApi::shutdown_api() {
  std::lock_guard lock(init_lock);
  running_.clear();
  stopping_.set();
  auto_detect_requested_.set();
  auto_recover_.set();
  port_opened_.set();  // ends the receive thread's wait for a port
  cmdSequenceQueue.put(Json());  // ends a reply wait at once
  _command_queue.put(CommandSequence{});  // ends the wait for a job at once
  join_worker(auto_detect_thread_);
  // Closed before the receive thread is joined, which may be waiting in a read of the transport meanwhile.
  shutdown_comms();
  join_worker(rx_thread_);
  join_worker(cmd_sequence_thread_);
  if (keep_alive_) {
    keep_alive_->cancel();
    keep_alive_.reset();
  }
}

void LgxApi::shutdown_comms() {
  vlog::info("LGXAPI: shutting down comms");
  try {
    if (auto c = comms()) {
      c->close();
      c->set_device(std::nullopt);
    }
  } catch (const std::exception& e) {
    vlog::warning("LGXAPI: Shutdown rx worker exception: {}", e.what());
  }
}

// ---------------------------------------------------------------- state

bool LgxApi::connected() const {
  std::lock_guard lock(state_mutex_);
  return connected_version_.has_value();
}

std::optional<VersionConfig> LgxApi::connected_version() const {
  std::lock_guard lock(state_mutex_);
  return connected_version_;
}

std::optional<std::string> LgxApi::last_found_device() const {
  std::lock_guard lock(state_mutex_);
  return last_found_device_;
}

std::optional<Capabilities> LgxApi::logger_capabilities() const {
  std::lock_guard lock(state_mutex_);
  return logger_capabilities_;
}

std::optional<LoggerIdentity> LgxApi::connected_logger() const {
  std::lock_guard lock(state_mutex_);
  if (!connected_version_) return std::nullopt;
  return LoggerIdentity{*connected_version_, connections_};
}

void LgxApi::set_connected_version(std::optional<VersionConfig> version) {
  std::lock_guard lock(state_mutex_);
  if (version) ++connections_;
  connected_version_ = std::move(version);
  // Another link, or none: what the logger holds is known again once it is read.
  logger_capabilities_.reset();
}

std::shared_ptr<Comms> LgxApi::comms() const {
  std::lock_guard lock(state_mutex_);
  return comms_;
}

std::optional<std::string> LgxApi::named_device() const {
  std::lock_guard lock(state_mutex_);
  return named_device_;
}

std::size_t LgxApi::lines_dropped() const {
  std::lock_guard lock(state_mutex_);
  return lines_dropped_before_ + (comms_ ? comms_->dropped_lines() : 0);
}

bool LgxApi::is_firmware_update_supported() const {
  auto c = comms();
  return c && !c->is_wireless();
}

bool LgxApi::is_wireless_connection() const {
  auto c = comms();
  return c && c->is_wireless();
}

ListenerHandle LgxApi::add_disconnect_listener(std::function<void()> func) { return _disconnect_listeners.add(std::move(func)); }

void LgxApi::remove_disconnect_listener(ListenerHandle handle) {
  if (!_disconnect_listeners.remove(handle)) throw std::invalid_argument("disconnect listener not registered");
}

ListenerHandle LgxApi::add_connect_listener(std::function<void()> func) { return _connect_listeners.add(std::move(func)); }

void LgxApi::remove_connect_listener(ListenerHandle handle) {
  if (!_connect_listeners.remove(handle)) throw std::invalid_argument("connect listener not registered");
}

ListenerHandle LgxApi::addListener(const std::string& messageName, MessageListener callback) {
  return dispatcher_.add_listener(messageName, std::move(callback));
}

void LgxApi::removeListener(const std::string& messageName, ListenerHandle handle) {
  dispatcher_.remove_listener(messageName, handle);
}

void LgxApi::set_on_progress(std::function<void(double)> hook) {
  std::lock_guard lock(state_mutex_);
  hooks_.on_progress = std::move(hook);
}

void LgxApi::set_on_tx(std::function<void(bool)> hook) {
  std::lock_guard lock(state_mutex_);
  hooks_.on_tx = std::move(hook);
}

void LgxApi::set_on_rx(std::function<void(bool)> hook) {
  std::lock_guard lock(state_mutex_);
  hooks_.on_rx = std::move(hook);
}

void LgxApi::set_config_write_observer(ConfigWriteObserver observer) {
  std::lock_guard lock(state_mutex_);
  write_observer_ = std::move(observer);
}

void LgxApi::set_detect_win_callback(std::function<void(const VersionConfig&)> cb) {
  std::lock_guard lock(state_mutex_);
  detect_.win = std::move(cb);
}

void LgxApi::set_detect_fail_callback(std::function<void()> cb) {
  std::lock_guard lock(state_mutex_);
  detect_.fail = std::move(cb);
}

void LgxApi::set_detect_activity_callback(std::function<void(const std::string&)> cb) {
  std::lock_guard lock(state_mutex_);
  detect_.activity = std::move(cb);
}

void LgxApi::post_tx() {
  std::function<void(bool)> hook;
  {
    std::lock_guard lock(state_mutex_);
    hook = hooks_.on_tx;
  }
  if (hook) post_to_gui([hook] { hook(true); });
}

// At most one call of the receive hook waits for the GUI thread: a flood of lines posts one event, not
// one per line, and the one that waits says all there is to say. The flag is cleared before the hook
// runs, so a line after that posts again.
void LgxApi::post_rx() {
  if (rx_hook_pending_->exchange(true)) return;
  std::function<void(bool)> hook;
  {
    std::lock_guard lock(state_mutex_);
    hook = hooks_.on_rx;
  }
  if (!hook) {
    *rx_hook_pending_ = false;
    return;
  }
  post_to_gui([hook, pending = rx_hook_pending_] {
    *pending = false;
    hook(true);
  });
}

void LgxApi::pause(double seconds) {
  if (seconds > 0) stopping_.wait(seconds);
}

// ---------------------------------------------------------------- framing

void LgxApi::sendCommand(const Json& cmd) {
  {
    // Blocks without time-out: a command sent during a device search waits for the search to end.
    std::lock_guard lock(sendCommandLock);
    try {
      std::string wire = json::to_wire(cmd);
      if (log_enabled(spdlog::level::debug)) vlog::debug("LGXAPI: Tx: {}", vlog::mask_credentials(wire));
      auto c = comms();
      if (!c) throw PortNotOpenException(std::string(PORT_CLOSED));
      c->write_message(wire + COMMAND_DELIMETER);
    } catch (const std::exception& e) {
      vlog::debug("LGXAPI: sendCommand exception {}", e.what());
      recover_connection();
    }
  }
  post_tx();
}

void LgxApi::sendGet(const std::string& name, std::optional<int> index) {
  Json cmd = Json::object();
  cmd[name] = index ? Json(std::to_string(*index)) : Json(nullptr);
  sendCommand(cmd);
}

void LgxApi::sendSet(const std::string& name, const Json& payload, std::optional<int> index) {
  Json cmd = Json::object();
  if (index) {
    Json inner = Json::object();
    inner[std::to_string(*index)] = payload;
    cmd[name] = std::move(inner);
  } else {
    cmd[name] = payload;
  }
  sendCommand(cmd);
}

bool LgxApi::send_api_msg(const Json& msg) {
  sendCommand(msg);
  return true;
}

// ---------------------------------------------------------------- receive thread

LgxApi::DecodedLine LgxApi::decode_line(std::string_view line) {
  DecodedLine decoded;
  try {
    decoded.message = json::parse_lenient(line);
  } catch (const Json::exception& e) {
    decoded.message = Json::object();
    decoded.none = NoMessage::NotJson;
    decoded.why = json::parse_failure(e);
    return decoded;
  }
  if (!decoded.message.is_object()) {
    // Its text is not shown: a list of names and values (["password","x"]) or a bare string holds a secret
    // no member name points at.
    decoded.none = NoMessage::NotAnObject;
    decoded.why = json::unshown_json(decoded.message, line);
    decoded.message = Json::object();
  }
  return decoded;
}

void LgxApi::tell_lines_without_message(NoMessage kind, std::size_t lines, std::string_view last,
                                        std::string_view why) {
  if (kind == NoMessage::NotJson) {
    vlog::warning("LGXAPI: {} received line{} not JSON and went to no listener; the last: {} | {}", lines,
                  lines == 1 ? " was" : "s were", json::unshown_line(last), vlog::escape_controls(why));
  } else {
    vlog::warning("LGXAPI: {} received line{} JSON but no object and went to no listener; the last: {}", lines,
                  lines == 1 ? " was" : "s were", vlog::escape_controls(why));
  }
}

void LgxApi::log_received(std::string_view line, const DecodedLine& decoded) {
  const auto level = decoded.message.contains("s") ? spdlog::level::trace : spdlog::level::debug;
  if (!log_enabled(level)) return;
  if (decoded.none == NoMessage::NotJson) {
    vlog::log(level, "LGXAPI: Rx: {}, not JSON", json::unshown_line(line));
  } else if (decoded.none == NoMessage::NotAnObject) {
    vlog::log(level, "LGXAPI: Rx: {}, not an object", vlog::escape_controls(decoded.why));
  } else {
    vlog::log(level, "LGXAPI: Rx: {}", vlog::outside_text(line));
  }
}

void LgxApi::log_unusable(std::string_view line, bool json, const char* why) {
  vlog::warning("LGXAPI: Message rx worker exception: {} | {}",
                json ? "'" + vlog::outside_text(line) + "'" : line.empty() ? "''" : json::unshown_line(line),
                vlog::outside_text(why));
}

void LgxApi::msg_rx_worker() {
  auto transport = comms();
  int error_count = 0;
  // Lines that carry no message, each kind told at most once a second with its count; the last one and why.
  struct Untold {
    explicit Untold(NoMessage k) : kind(k) {}
    NoMessage kind;
    ReportLimiter limiter{1.0};
    std::string last;
    std::string why;
  };
  Untold untold[] = {Untold(NoMessage::NotJson), Untold(NoMessage::NotAnObject)};
  const auto tell_untold = [&](bool all) {
    for (Untold& u : untold) {
      if (const auto n = all ? u.limiter.take() : u.limiter.due()) tell_lines_without_message(u.kind, *n, u.last, u.why);
    }
  };
  while (running_.is_set()) {
    std::string line;
    bool line_is_object = false;
    tell_untold(false);
    try {
      if (!transport) throw PortNotOpenException(std::string(PORT_CLOSED));
      auto received = transport->read_message();
      if (!received || received->empty()) {
        pause(timings_.NO_DATA_AVAILABLE_DELAY);
        continue;
      }
      line = std::move(*received);
      DecodedLine decoded = decode_line(line);
      line_is_object = !decoded.none;
      log_received(line, decoded);
      post_rx();
      error_count = 0;
      if (decoded.none) {
        // It costs only itself: told with its reason (a flood in one warning a second), never a reason to
        // reopen the link, and reading goes on.
        Untold& u = untold[*decoded.none == NoMessage::NotJson ? 0 : 1];
        u.limiter.count();
        u.last = std::move(line);
        u.why = std::move(decoded.why);
        tell_untold(false);
        continue;
      }
      messages_heard_.fetch_add(1, std::memory_order_relaxed);
      dispatcher_.dispatch_msg(decoded.message, this);
    } catch (const PortNotOpenException&) {
      vlog::debug("LGXAPI: Port not open...");
      // Reading starts again as soon as the search opens a port (its version reply must not wait).
      port_opened_.wait_and_clear(timings_.PORT_NOT_OPEN_DELAY);
    } catch (const std::exception& e) {
      log_unusable(line, line_is_object, e.what());
      ++error_count;
      if (error_count > 5 && !auto_detect_requested_.is_set()) {
        vlog::warning("LGXAPI: Too many Rx exceptions; re-opening connection");
        recover_connection();
        set_connected_version(std::nullopt);
        pause(timings_.RX_RECOVERY_DELAY);
      } else {
        pause(timings_.RX_ERROR_DELAY);
      }
    }
  }
  tell_untold(true);
  vlog::debug("LGXAPI: msg_rx_worker exiting");
  safe_thread_exit();
}

// ---------------------------------------------------------------- command sequences

void LgxApi::executeSingle(LgxCmd cmd, WinCallback win_callback, FailCallback fail_callback) {
  CommandSequence job;
  job.command_list.push_back(std::move(cmd));
  job.winCallback = std::move(win_callback);
  job.failCallback = std::move(fail_callback);
  _command_queue.put(std::move(job));
}

void LgxApi::_queue_multiple(std::vector<LgxCmd> command_list, std::string root_name, WinCallback win_callback,
                             FailCallback fail_callback) {
  CommandSequence job;
  job.command_list = std::move(command_list);
  job.rootName = std::move(root_name);
  job.winCallback = std::move(win_callback);
  job.failCallback = std::move(fail_callback);
  _command_queue.put(std::move(job));
}

void LgxApi::lgxCmdComplete(const Json& msgReply, MessageSource*) { cmdSequenceQueue.put(msgReply); }

void LgxApi::recoverTimeout() {
  vlog::warning("LGXAPI: POKE");
  auto c = comms();
  if (!c) throw PortNotOpenException(std::string(PORT_CLOSED));
  c->write_message(" ");
}

void LgxApi::notifyProgress(std::size_t count, std::size_t total) {
  if (total == 0) return;
  double value = static_cast<double>(count) / static_cast<double>(total) * 100.0;
  std::function<void(double)> hook;
  {
    std::lock_guard lock(state_mutex_);
    hook = hooks_.on_progress;
  }
  if (hook) post_to_gui([hook, value] { hook(value); });
}

void LgxApi::cmd_sequence_worker() {
  while (running_.is_set()) {
    try {
      auto job = _command_queue.get(timings_.COMMAND_SEQUENCE_TIMEOUT);
      // A job without commands or callbacks is the wake-up of a stop.
      if (job && (!job->command_list.empty() || job->winCallback || job->failCallback)) execute_sequence(*job);
    } catch (const std::exception& e) {
      vlog::error("LGXAPI: Execute command exception {}", e.what());
    }
  }
  vlog::debug("LGXAPI: cmd_sequence_worker exiting");
  safe_thread_exit();
}

Json LgxApi::await_reply(const LgxCmd& cmd) {
  dispatcher_.add_listener(cmd.name, cmd_complete_id_,
                           [this](const Json& msg, MessageSource* source) { lgxCmdComplete(msg, source); });
  struct Unregister {
    ApiDispatcher& dispatcher;
    const std::string& name;
    ListenerHandle id;
    ~Unregister() { dispatcher.remove_listener(name, id); }
  } unregister{dispatcher_, cmd.name, cmd_complete_id_};

  for (int attempt = 0;; ++attempt) {
    heard_at_last_send_ = messages_heard_.load(std::memory_order_relaxed);
    if (cmd.cmd) cmd.cmd(cmd.present_args());
    int waits = 0;
    while (waits < lgxapi::DEFAULT_READ_RETRIES) {
      const double timeout = msg_rx_timeout();
      std::optional<Json> msg;
      wait_on_clock(
          [&](double block) {
            msg = cmdSequenceQueue.get(block);
            return msg.has_value() || !running_.is_set();
          },
          timeout);
      if (!running_.is_set()) throw SequenceStopped();
      if (!msg) {
        vlog::warning("LGXAPI: Read message timeout waiting for {} (no reply within {} s)", cmd.name, timeout);
        recoverTimeout();
        ++waits;
        continue;
      }
      if (!msg->is_object() || msg->empty()) continue;
      const std::string& first = msg->begin().key();
      if (first == cmd.name) return std::move(*msg);
      // A stray message does not use up the wait: the next one gets the full time-out again.
      vlog::warning("LGXAPI: rx message did not match expected name {}; {}", cmd.name, vlog::escape_controls(first));
    }
    vlog::warning("LGXAPI: Level 2 retry for ({}) {}", attempt, cmd.name);
    if (attempt + 1 > level_2_retries()) throw CommandTimeoutException("Timeout waiting for " + cmd.name);
  }
}

void LgxApi::execute_sequence(const CommandSequence& job) {
  vlog::debug("LGXAPI: Execute Sequence begin");
  auto c = comms();
  if (!c || !c->isOpen()) run_auto_detect();
  try {
    if (job.before_first) job.before_first();
    Json results = Json::object();
    const std::size_t total = job.command_list.size();
    notifyProgress(0, total);
    std::size_t done = 0;
    for (const auto& cmd : job.command_list) {
      Json reply = await_reply(cmd);
      results[cmd.name] = reply.at(cmd.name);
      notifyProgress(++done, total);
    }
    Json result = results;
    if (job.rootName) {
      result = Json::object();
      result[*job.rootName] = std::move(results);
    }
    if (job.winCallback) post_to_gui([cb = job.winCallback, result = std::move(result)] { cb(result); });
  } catch (const SequenceStopped& e) {
    // The client is stopping: the job ends without a reply, and its caller hears so.
    vlog::debug("LGXAPI: Command sequence stopped");
    if (job.failCallback) post_to_gui([cb = job.failCallback, text = std::string(e.what())] { cb(text); });
  } catch (const CommandTimeoutException& e) {
    vlog::error("LGXAPI: Command sequence exception: {} {}", lgxapi_type_name(e), e.what());
    if (job.failCallback) post_to_gui([cb = job.failCallback, text = std::string(e.what())] { cb(text); });
    if (messages_heard_.load(std::memory_order_relaxed) > heard_at_last_send_) {
      // The logger went on sending after the last send while the reply did not come (or came in a form no
      // one can read): the link is up, and a recovery would only cut what runs on it, a recording among them.
      vlog::warning("LGXAPI: the logger goes on sending; the link stays up");
    } else {
      set_connected_version(std::nullopt);
      recover_connection();
    }
  } catch (const std::exception& e) {
    // Transport errors included: the caller always hears how its job ended.
    vlog::error("LGXAPI: Command sequence exception: {} {}", lgxapi_type_name(e), e.what());
    if (job.failCallback) post_to_gui([cb = job.failCallback, text = std::string(e.what())] { cb(text); });
    set_connected_version(std::nullopt);
    recover_connection();
  } catch (...) {
    vlog::error("LGXAPI: Command sequence exception: unknown error");
    if (job.failCallback) post_to_gui([cb = job.failCallback] { cb("unknown error"); });
    set_connected_version(std::nullopt);
    recover_connection();
  }
  vlog::debug("LGXAPI: Execute Sequence complete");
}

// ---------------------------------------------------------------- device search and recovery

void LgxApi::run_auto_detect() {
  set_level_2_retries(lgxapi::AUTODETECT_LEVEL2_RETRIES);
  if (auto c = comms()) set_msg_rx_timeout(c->timings().CONNECT_TIMEOUT);
  auto_detect_requested_.set();
}

void LgxApi::recover_connection() {
  // The disconnect listeners may send (a recorder that stops changes the streaming rate); such a send
  // fails on the lost link and must not start recovery again from inside this one. A recovery under way
  // on another thread does the same work.
  // A stopping client closes the transport itself: a send cut short by that is no lost link.
  if (stopping_.is_set()) return;
  if (recovering_.exchange(true)) {
    vlog::debug("LGXAPI: recovery already under way");
    return;
  }
  struct EndRecovery {
    std::atomic<bool>& flag;
    ~EndRecovery() { flag = false; }
  } end_recovery{recovering_};
  set_connected_version(std::nullopt);
  if (auto c = comms()) {
    try {
      c->close();
    } catch (const std::exception& e) {
      vlog::warning("LGXAPI: closing transport failed: {}", e.what());
    }
  }
  _disconnect_listeners.notify();
  if (auto_recover_.is_set()) {
    vlog::debug("LGXAPI: attempting to recover connection");
    run_auto_detect();
  }
}

void LgxApi::enable_autorecover() {
  vlog::debug("LGXAPI: Enabling auto recover");
  auto_recover_.set();
}

void LgxApi::disable_autorecover() {
  vlog::debug("LGXAPI: Disabling auto recover");
  auto_recover_.clear();
}

void LgxApi::detect_win(const VersionConfig& version_info) {
  set_level_2_retries(lgxapi::DEFAULT_LEVEL2_RETRIES);
  set_msg_rx_timeout(timings_.DEFAULT_MSG_RX_TIMEOUT);
  std::function<void(const VersionConfig&)> win;
  {
    std::lock_guard lock(state_mutex_);
    win = detect_.win;
  }
  // Inside the callback connected_version still holds its earlier value (none after a lost link).
  if (win) {
    try {
      win(version_info);
    } catch (...) {
      vlog::log_exception(spdlog::level::err, "LGXAPI: detect win callback failed: ");
    }
  }
  set_connected_version(version_info);
  _connect_listeners.notify();
}

void LgxApi::call_detect_fail() {
  std::function<void()> fail;
  {
    std::lock_guard lock(state_mutex_);
    fail = detect_.fail;
  }
  if (!fail) return;
  try {
    fail();
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "LGXAPI: detect fail callback failed: ");
  }
}

void LgxApi::call_detect_activity(const std::string& device) {
  std::function<void(const std::string&)> activity;
  {
    std::lock_guard lock(state_mutex_);
    activity = detect_.activity;
  }
  if (!activity) return;
  try {
    activity(device);
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "LGXAPI: detect activity callback failed: ");
  }
}

void LgxApi::start_auto_detect_worker() {
  auto_detect_requested_.clear();
  auto_detect_thread_ = std::thread([this] { auto_detect_worker(); });
}

void LgxApi::auto_detect_worker() {
  while (running_.is_set()) {
    // Requests made before this point count as one; shutdown_api sets both flags to wake the thread.
    while (!auto_detect_requested_.wait(1.0) && running_.is_set()) {
    }
    if (!running_.is_set()) break;
    auto_detect_requested_.clear();
    while (!auto_recover_.wait(1.0) && running_.is_set()) {
    }
    if (!running_.is_set()) break;
    try {
      auto_detect();
    } catch (...) {
      vlog::log_exception(spdlog::level::err, "LGXAPI: Error running auto detect: ");
    }
    pause(timings_.AUTODETECT_COOLOFF_TIME);
  }
  vlog::debug("LGXAPI: auto_detect_worker exiting");
  safe_thread_exit();
}

std::vector<std::string> device_search_order(std::vector<std::string> listed, const std::string& last_known,
                                             bool unlisted_last_known) {
  if (last_known.empty()) return listed;
  if (std::erase(listed, last_known) == 0 && !unlisted_last_known) return listed;
  std::vector<std::string> order{last_known};
  for (auto& device : listed) {
    order.push_back(std::move(device));
    order.push_back(last_known);
  }
  return order;
}

std::string incompatible_firmware_message(const VersionConfig& version) {
  return "Detected " + version.friendlyName + " v" + version.version_string() + "\n\nPlease upgrade firmware to " +
         VersionConfig::get_minimum_version().version_string() + " or higher";
}

// The "ver" reply of the device being tried, handed from the receive thread to the search.
struct LgxApi::VersionReply {
  std::mutex mutex;
  std::optional<Json> message;
  ThreadEvent arrived;

  void forget() {
    std::lock_guard lock(mutex);
    message.reset();
    arrived.clear();
  }
  std::optional<Json> take() {
    std::lock_guard lock(mutex);
    arrived.clear();
    return std::exchange(message, std::nullopt);
  }
};

void LgxApi::auto_detect() {
  vlog::info("LGXAPI: Starting auto-detect");
  // Held for the whole search: no other command reaches the transport meanwhile. The search's own
  // "getVer" passes because the lock is re-entrant.
  std::lock_guard send_lock(sendCommandLock);
  auto reply = std::make_shared<VersionReply>();
  const ListenerHandle ver_id = dispatcher_.add_listener("ver", [reply](const Json& msg, MessageSource*) {
    {
      std::lock_guard lock(reply->mutex);
      reply->message = msg;
    }
    reply->arrived.set();
  });
  auto transport = comms();
  std::string port;
  {
    std::lock_guard lock(state_mutex_);
    last_search_failure_.clear();
  }
  try {
    if (!transport) throw PortNotOpenException(std::string(PORT_CLOSED));
    if (transport->isOpen()) transport->close();

    std::vector<std::string> devices;
    std::optional<std::string> named;
    {
      // A device set on the transport before the search names it from now on, as one given at the start.
      std::lock_guard lock(state_mutex_);
      if (auto preset = transport->device()) named_device_ = *preset;
      named = named_device_;
    }
    if (named) {
      // The device the user named is the only candidate of every search: a port the user did not name
      // (another logger, a console) is never opened instead, and the named one is tried again and again.
      devices.push_back(*named);
    } else {
      auto listed = transport->get_available_devices();
      const std::string last_known = settings_ ? settings_->last_known_device() : std::string();
      const bool unlisted = transport->opens_unlisted_devices();
      if (!last_known.empty()) {
        if (unlisted || std::find(listed.begin(), listed.end(), last_known) != listed.end()) {
          vlog::info("LGXAPI: trying last known device before each other device: {}", last_known);
        } else {
          // A stored device the system does not list is no port of a logger: never opened.
          vlog::debug("LGXAPI: the last known device {} is not listed; not trying it", vlog::escape_controls(last_known));
        }
      }
      devices = device_search_order(std::move(listed), last_known, unlisted);
      vlog::debug("LGXAPI: Searching for device");
    }

    search_failures_.clear();
    std::optional<VersionConfig> found;
    for (const auto& device : devices) {
      if (!running_.is_set()) break;
      found = try_device(*transport, device, *reply);
      if (found) {
        port = device;
        break;
      }
    }

    {
      // Each reason once, in the order met (the last known device is tried between the others).
      std::string failure;
      for (const auto& why : search_failures_) {
        if (failure.find(why) != std::string::npos) continue;
        failure += (failure.empty() ? "" : "; ") + why;
      }
      std::lock_guard lock(state_mutex_);
      last_search_failure_ = found ? std::string() : failure;
    }
    if (found) {
      device_failures_.erase(port);
      vlog::debug("LGXAPI: Found device version {} on port {}", vlog::escape_controls(found->to_string()), port);
      {
        std::lock_guard lock(state_mutex_);
        last_found_device_ = port;
      }
      detect_win(*found);
      auto_detect_requested_.clear();
      store_last_known_device(port);
    } else {
      vlog::debug("LGXAPI: Did not find device");
      transport->close();
      transport->set_device(std::nullopt);
      if (running_.is_set()) call_detect_fail();
    }
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "LGXAPI: Error running auto detect: ");
    if (running_.is_set()) call_detect_fail();
  }
  dispatcher_.remove_listener("ver", ver_id);
  // Also after success, so that later searches use the device list and the last known device.
  if (transport) transport->set_device(std::nullopt);
  // The last step: whoever waits for this line finds the search wholly done.
  vlog::debug("LGXAPI: auto detect finished. port={}", port);
}

std::optional<VersionConfig> LgxApi::try_device(Comms& transport, const std::string& device, VersionReply& reply) {
  vlog::debug("LGXAPI: Trying {}", device);
  call_detect_activity(device);
  try {
    reply.forget();  // a reply of an earlier device must not be taken for this one
    transport.set_device(device);
    transport.open();
    if (!transport.isOpen()) {
      // The transport's own reason (a port another program holds, a permission refused) where it has one.
      std::string why = transport.open_failure();
      if (!why.empty()) search_failures_.push_back(why);
      throw PortNotOpenException(why.empty() ? std::string(PORT_CLOSED) : why);
    }
    port_opened_.set();
    pause(transport.timings().POST_OPEN_DELAY);
    sendGetVersion();

    wait_for_reply(reply.arrived, transport.timings().INITIAL_CONNECTION_TIMEOUT);
    if (auto message = reply.take()) {
      // A fresh record per device, so no field of an earlier device's reply can make this one valid.
      VersionConfig version;
      if (auto it = message->find("ver"); it != message->end()) version.fromJson(*it);
      if (version.is_valid()) return version;
      vlog::debug("LGXAPI: Invalid version from {}: {}", device, vlog::escape_controls(version.to_string()));
    } else {
      vlog::debug("LGXAPI: Giving up on {}", device);
    }
  } catch (const PortNotOpenException& e) {
    const auto& cause = e.get_cause();
    note_device_failure(device, cause && !cause->text.empty() ? cause->text : std::string(e.what()));
  } catch (const std::exception& e) {
    note_device_failure(device, e.what());
  }
  try {
    transport.close();
  } catch (const std::exception& e) {
    vlog::warning("LGXAPI: closing {} failed: {}", device, e.what());
  }
  return std::nullopt;
}

// A search repeats about once a second while nothing is found: a device's failure is logged as an error
// when it is new or its reason changed, and at debug level while it stays the same.
void LgxApi::note_device_failure(const std::string& device, const std::string& reason) {
  auto [it, added] = device_failures_.try_emplace(device, reason);
  if (added || it->second != reason) {
    it->second = reason;
    vlog::error("LGXAPI: Not found on {} {} ", device, reason);
  } else {
    vlog::debug("LGXAPI: Not found on {} {} ", device, reason);
  }
}

std::string LgxApi::last_search_failure() const {
  std::lock_guard lock(state_mutex_);
  return last_search_failure_;
}

void LgxApi::wait_for_reply(ThreadEvent& arrived, double timeout) {
  // In slices, so that a stopping client ends the wait at once.
  wait_on_clock([&](double block) { return !running_.is_set() || arrived.wait(std::min(block, 0.05)); }, timeout);
}

bool LgxApi::wait_on_clock(const std::function<bool(double)>& poll, double seconds) {
  return clock_ ? clock_->wait_for(poll, seconds) : wait_real_time(poll, seconds);
}

void LgxApi::store_last_known_device(const std::string& device) {
  if (!settings_) return;
  try {
    settings_->set_last_known_device(device);
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "LGXAPI: could not store the last known device: ");
  }
}

}  // namespace velquist
