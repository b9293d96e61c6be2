/*
 * Turns property changes, logger configuration and bus data into one running uplink. Each setter
 * stores its value first and then, through on_loop, calls start or a stop on the GUI thread; start
 * queues connection_attempt, and the connection it builds reports back to on_status. A disconnect
 * there leads to schedule_reconnect, whose timer calls connection_attempt directly rather than
 * start, so samples queued while offline survive. A separate producer thread stamps and queues
 * snapshots; producer_mutex_ guards its switch and is taken before sample_mutex_, while
 * props_mutex_ is released before start can run, because enable_condition locks it again.
 */
#include "telemetry/telemetry_manager.h"

#include "databus/databus.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "util/threadutil.h"

#include <QMetaObject>
#include <QPointer>

#include <cmath>

namespace velquist {

namespace {

// Walks both maps in step, so entries that iterate in a different order count as a change. No map
// and an empty map also differ, although neither lets an uplink start.
bool same_channels(const std::optional<ChannelMetaMap>& a, const std::optional<ChannelMetaMap>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  auto ia = a->begin();
  auto ib = b->begin();
  for (; ia != a->end(); ++ia, ++ib) {
    if (ia->first != ib->first || !(ia->second == ib->second)) return false;
  }
  return true;
}

}  // namespace

// The initialisers read options_, not the parameter, which has been moved from by then.
// device_id_held_ is built from device_id_, so the key must stay declared ahead of it.
TelemetryManager::TelemetryManager(DataBus& databus, TelemetryManagerOptions options, QObject* parent)
    : QObject(parent),
      databus_(databus),
      options_(std::move(options)),
      host_(options_.host ? *options_.host : default_telemetry_host()),
      port_(options_.port ? *options_.port : TELEMETRY_PORT),
      device_id_(options_.device_id),
      device_id_held_(device_id_.value_or("")),
      sample_queue_(std::make_shared<SampleQueue>(options_.timings.sample_queue_size)) {
  // Registered before the lgx_meta_read check below, so metadata arriving in between is not
  // missed; if both deliver the same channels, same_channels drops the second.
  meta_listener_ = databus_.addMetaListener([this](const ChannelMetaMap& metas) { set_channels(metas); });
  sample_listener_ = databus_.add_sample_listener([this](const ChannelValueMap& values) {
    std::lock_guard lock(sample_mutex_);
    latest_sample_ = values;
  });
  if (databus_.lgx_meta_read()) set_channels(databus_.getMeta());
  // The flag starts as false, so an option of false emits nothing and stops nothing.
  if (options_.telemetry_enabled) set_telemetry_enabled(*options_.telemetry_enabled);
  // Started last, because the thread at once uses the queue, timings and mutexes set up above.
  producer_thread_ = std::thread([this] {
    producer();
    safe_thread_exit();
  });
}

TelemetryManager::~TelemetryManager() {
  {
    // Setting the flag under the lock keeps the producer from missing the wake-up between testing
    // the flag and going to sleep.
    std::lock_guard lock(producer_mutex_);
    producer_stop_ = true;
  }
  producer_cv_.notify_all();
  if (producer_thread_.joinable()) producer_thread_.join();
  if (meta_listener_) databus_.remove_meta_listener(*meta_listener_);
  if (sample_listener_) databus_.remove_sample_listener(*sample_listener_);
  // The connection's last reports must not reach a manager that is going away.
  destroying_ = true;
  if (connection_) {
    auto c = std::move(connection_);
    c->close_connection();
  }
  cancel_reconnect();
}

FrameClock& TelemetryManager::clock() const { return options_.clock ? *options_.clock : frame_clock(); }

void TelemetryManager::on_loop(std::function<void()> fn) {
  if (on_gui_thread()) {
    fn();
  } else {
    // With this object as the context, Qt discards the queued call if the manager is destroyed
    // first, so fn may capture a plain this.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
  }
}

// ------------------------------------------------------------------------------------------ properties

std::optional<std::string> TelemetryManager::device_id() const {
  std::lock_guard lock(props_mutex_);
  return device_id_;
}

std::optional<ChannelMetaMap> TelemetryManager::channels() const {
  std::lock_guard lock(props_mutex_);
  return channels_;
}

void TelemetryManager::set_telemetry_enabled(bool enabled) {
  // The exchange compares and stores in one step, so two threads setting the same value run the
  // handler once. The new value is already visible when start tests enable_condition.
  if (telemetry_enabled_.exchange(enabled) == enabled) return;
  on_loop([this, enabled] {
    emit telemetry_enabled_changed(enabled);
    if (enabled) {
      start();
    } else {
      user_stop();
    }
  });
}

void TelemetryManager::set_data_connected(bool connected) {
  if (data_connected_.exchange(connected) == connected) return;
  on_loop([this, connected] {
    emit data_connected_changed(connected);
    if (connected) {
      start();
    } else {
      user_stop();
    }
  });
}

// Works the opposite way to the other switches: the logger's own cellular telemetry turning on
// stops this uplink, and turning off may start it.
void TelemetryManager::set_cell_enabled(bool enabled) {
  if (cell_enabled_.exchange(enabled) == enabled) return;
  on_loop([this, enabled] {
    if (enabled) {
      user_stop();
    } else {
      start();
    }
  });
}

void TelemetryManager::set_device_id(std::optional<std::string> device_id) {
  {
    std::lock_guard lock(props_mutex_);
    if (device_id_ == device_id) return;
    device_id_ = device_id;
    device_id_held_.hold(device_id.value_or(""));
  }
  on_loop([this, empty = !device_id || device_id->empty()] {
    // Without a key the connection closes even when telemetry is off. With telemetry on, start
    // then runs as well, fails enable_condition and leaves the sample queue empty and switched
    // off.
    if (empty) stop();
    if (telemetry_enabled_) start();
  });
}

void TelemetryManager::set_channels(std::optional<ChannelMetaMap> channels) {
  bool present = channels.has_value();
  {
    std::lock_guard lock(props_mutex_);
    if (same_channels(channels_, channels)) return;
    channels_ = std::move(channels);
  }
  // Losing the channels does not close a running connection; it only makes enable_condition false,
  // so the next disconnect is not followed by a reconnect.
  if (present) {
    on_loop([this] {
      if (telemetry_enabled_) start();
    });
  }
}

void TelemetryManager::take_config(const Json& config) {
  // Accepts the whole document or just its inner object. Sections or fields that are absent leave
  // the current state as it is.
  const Json& root = config.contains("lgxCfg") ? config["lgxCfg"] : config;
  if (!root.is_object() || !root.contains("connCfg") || !root["connCfg"].is_object()) return;
  const Json& conn = root["connCfg"];
  if (auto cell = conn.find("cellCfg"); cell != conn.end() && cell->is_object()) {
    if (auto en = cell->find("cellEn"); en != cell->end()) {
      // A number counts as on unless it is zero: 1 gives true, 0 gives false. Any other type, such
      // as the text "1", gives false.
      bool enabled = en->is_boolean() ? en->get<bool>() : (en->is_number() && en->get<double>() != 0);
      set_cell_enabled(enabled);
    }
  }
  if (auto tel = conn.find("telCfg"); tel != conn.end() && tel->is_object()) {
    std::string id;
    if (json::read_field(*tel, "deviceId", id)) set_device_id(id);
  }
}

void TelemetryManager::on_config_updated(const Json& config) { take_config(config); }
void TelemetryManager::on_config_written(const Json& config) { take_config(config); }

// ------------------------------------------------------------------------------------------ uplink

bool TelemetryManager::enable_condition() const {
  // std::mutex is not recursive, so a caller holding props_mutex_ would deadlock here.
  std::lock_guard lock(props_mutex_);
  return data_connected_ && telemetry_enabled_ && !cell_enabled_ && device_id_ && !device_id_->empty() && channels_ &&
         channels_->size() > 0;
}

void TelemetryManager::set_queueing(bool on) {
  // Under the producer's lock, so no snapshot it took before lands in the queue after it was emptied.
  std::lock_guard lock(producer_mutex_);
  queueing_ = on;
  if (!on) sample_queue_->clear();
}

void TelemetryManager::start() {
  // Every start drops samples still queued from the run before and clears an earlier key refusal,
  // so a changed key or a switch turned on again gets a new try. retry_count_ is left alone until
  // the service accepts a key.
  set_queueing(false);
  auth_failed_ = false;
  vlog::info("TelemetryManager: start: telemetry_enabled={} cell_enabled={}", telemetry_enabled_.load(),
             cell_enabled_.load());
  if (!enable_condition()) {
    // App telemetry off (the default) is a choice, not a fault: only an uplink that was asked for and
    // cannot start is worth a warning.
    if (telemetry_enabled_) {
      vlog::warning("TelemetryManager: conditions for telemetry not met; not connecting");
    } else {
      vlog::info("TelemetryManager: app telemetry is off; not connecting");
    }
    return;
  }
  set_queueing(true);
  if (connection_) {
    // Moved out before closing, so a report made during the close that reaches stop finds no
    // connection to close again.
    auto old = std::move(connection_);
    old->close_connection();
    // Dropped on a later turn of the loop: its callbacks may still be on the stack.
    QMetaObject::invokeMethod(this, [old] {}, Qt::QueuedConnection);
  }
  // Comes after the close, because a disconnect reported during it would arm a reconnect through
  // on_status.
  cancel_reconnect();
  QMetaObject::invokeMethod(this, [this] { connection_attempt(); }, Qt::QueuedConnection);
}

// Leaves queueing_ unchanged, so a disconnect that will be retried goes on collecting samples.
void TelemetryManager::stop() {
  cancel_reconnect();
  if (connection_) connection_->close_connection();
}

void TelemetryManager::user_stop() {
  // Nothing takes samples until the next start, which empties the queue anyway.
  set_queueing(false);
  emit on_disconnected(QString());
  // The setters change their flag before coming here, so while it stands, a disconnect reported by
  // this close finds enable_condition false and arms no reconnect.
  stop();
}

void TelemetryManager::connection_attempt() {
  emit on_connecting(QStringLiteral("Connecting to Vantri"));
  ++connection_attempts_;
  std::string device_id;
  ChannelMetaMap channels;
  {
    // Copied under the lock at each attempt, so a reconnect uses the current key and channels, and
    // no lock is held while the connection is built and started.
    std::lock_guard lock(props_mutex_);
    device_id = device_id_.value_or("");
    if (channels_) channels = *channels_;
  }
  // A reconnect finds its closed predecessor here. Two starts in one turn of the loop queue two
  // attempts, and the second replaces the connection of the first.
  if (connection_) {
    auto old = std::move(connection_);
    old->close_connection();
    QMetaObject::invokeMethod(this, [old] {}, Qt::QueuedConnection);
  }
  // Both queues are shared with each new connection, so waiting and unacknowledged samples outlast
  // the one that broke.
  connection_ = std::make_shared<TelemetryConnection>(
      host_, port_, device_id, channels, &databus_,
      [this](const std::string& status, const std::optional<std::string>& message, int code) { on_status(status, message, code); },
      [this](const Json& message) { emit on_api_msg(message); }, sample_queue_, backfill_queue_, connection_attempts_,
      options_.timings);
  connection_->start_connection();
}

void TelemetryManager::on_status(const std::string& status, const std::optional<std::string>& message, int code) {
  if (destroying_) return;
  const QString text = QString::fromStdString(message.value_or(""));
  vlog::debug("TelemetryManager: status {} {} {}", status, message.value_or("false"), code);
  switch (code) {
    case ConnectionStatus::STATUS_CONNECTED:
      emit on_connected(text);
      break;
    case ConnectionStatus::STATUS_AUTHORIZED:
      // The back-off is reset only once the key is accepted; a service that takes the TCP
      // connection and then drops it keeps the longer wait.
      retry_count_ = 0;
      break;
    case ConnectionError::ERROR_AUTHENTICATING:
      vlog::warning("TelemetryManager: the service refused the streaming key");
      // Set before stop, so a disconnect reported by the close neither emits on_disconnected nor
      // schedules a retry.
      auth_failed_ = true;
      set_queueing(false);  // no reconnect follows
      stop();
      emit on_auth_error(QStringLiteral("Vantri: invalid streaming key"));
      break;
    case ConnectionStatus::STATUS_DISCONNECTED:
      stop();
      if (!auth_failed_) emit on_disconnected(text);
      if (enable_condition() && !auth_failed_) {
        schedule_reconnect();
      } else {
        set_queueing(false);
      }
      break;
    case ConnectionStatus::STATUS_STREAMING:
      emit on_streaming(true);
      break;
    case ConnectionError::ERROR_CONNECTING:
    // These errors are only shown; a retry follows from STATUS_DISCONNECTED alone.
    case ConnectionError::ERROR_UNKNOWN:
    case ConnectionError::ERROR_UNKNOWN_MESSAGE:
      emit on_error(text);
      break;
    default:
      vlog::warning("TelemetryManager: unknown status code {}", code);
  }
}

void TelemetryManager::schedule_reconnect() {
  const auto& t = options_.timings;
  // With the default timings the first wait is 2 s; the second would be 10^1 * 2 = 20 s and is
  // capped at 10 s, as is each later one.
  double wait = retry_count_ == 0 ? t.retry_wait_start
                                  : std::min(t.retry_wait_max_time, std::pow(t.retry_multiplier, retry_count_) * t.retry_wait_start);
  vlog::warning("TelemetryManager: reconnecting in {} s", wait);
  cancel_reconnect();
  // The clock may outlive the manager, so the timer callback checks a guarded pointer instead of
  // using this.
  QPointer<TelemetryManager> self(this);
  pending_reconnect_ = clock().schedule_once(
      [self](double) {
        if (!self) return;
        self->pending_reconnect_.reset();
        self->cancel_reconnect();
        self->connection_attempt();
      },
      wait);
  ++retry_count_;
}

void TelemetryManager::cancel_reconnect() {
  if (pending_reconnect_) {
    pending_reconnect_->cancel();
    pending_reconnect_.reset();
  }
}

bool TelemetryManager::send_api_msg(const Json& msg) {
  // A stopped manager still holds its closed connection, which refuses the message itself. This
  // branch covers the time before the first attempt and the gap between a start and its queued
  // attempt.
  if (!connection_) {
    vlog::error("TelemetryManager: no connection, cannot send {}", vlog::outside_text(json::to_wire(msg)));
    return false;
  }
  return connection_->send_api_msg(msg);
}

void TelemetryManager::producer() {
  const auto period = to_duration(options_.timings.producer_period);
  auto next = std::chrono::steady_clock::now() + period;
  std::unique_lock lock(producer_mutex_);
  // The wait releases producer_mutex_, and the rest of the loop holds it, so set_queueing can only
  // act between two snapshots.
  while (!producer_cv_.wait_until(lock, next, [this] { return producer_stop_; })) {
    // Advances from the planned time, not from now, so delays do not add up. A thread held up for
    // several periods runs the missed turns at once, one after another.
    next += period;
    TelemetrySample sample;
    // Counts on while nothing is queued: after 50 idle turns the first queued sample has tick 51.
    // Ticks therefore rise across connections, as trimming the backfill queue by tick requires,
    // but may have gaps.
    sample.tick = ++last_tick_;
    // Only an uplink that runs or will reconnect takes samples from the queue: with telemetry off (or the
    // key refused) a snapshot would only fill it, ten a second, until its cap.
    if (!queueing_) continue;
    {
      std::lock_guard sample_lock(sample_mutex_);
      sample.values = latest_sample_;
    }
    // A full queue drops the newest snapshot; its tick stays unused.
    sample_queue_->put(std::move(sample));
  }
}

// Sets neither a key nor a connected logger, so even with telemetry enabled no connection opens
// until the configuration, the channels and set_data_connected have supplied the rest.
std::unique_ptr<TelemetryManager> make_telemetry_manager(DataBus& databus, const std::optional<std::string>& host,
                                                         bool telemetry_enabled) {
  TelemetryManagerOptions options;
  options.host = host;
  options.telemetry_enabled = telemetry_enabled;
  return std::make_unique<TelemetryManager>(databus, std::move(options));
}

}  // namespace velquist
