/*
 * Runs one telemetry link over TCP: it connects, logs in with the device id, describes the
 * channels and then streams samples as lines of JSON. Socket work and message handling happen on
 * the event loop, while a consumer thread takes samples from the queue and posts each send back to
 * that loop. An accepted login sends the metadata, then resends the backlog or clears the queue,
 * and only then starts the consumer. The channel list is replaced as a whole under a mutex, so
 * readers keep a consistent copy. A failed open and a close both finish by calling the on_ended
 * callback.
 */
#include "telemetry/telemetry_connection.h"

#include "databus/databus.h"
#include "util/decimal.h"
#include "util/json.h"
#include "util/log.h"
#include "util/threadutil.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velquist {

namespace {

constexpr const char* TAG = "TelemetryConnection: ";

// Walks objects and arrays itself because the library's compact dump puts no space after commas
// and colons: {"a":[1,2]} is written as {"a": [1, 2]}. Nested values go through the same function.
void write_json(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, v] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += Json(key).dump(-1, ' ', true, Json::error_handler_t::replace);
        out += ": ";
        write_json(v, out);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& v : value) {
        if (!first) out += ", ";
        first = false;
        write_json(v, out);
      }
      out += ']';
      break;
    }
    case Json::value_t::number_float:
      // JSON has no NaN or infinity, so both are written as null.
      out += std::isfinite(value.get<double>()) ? value.dump() : "null";
      break;
    default:
      out += value.dump(-1, ' ', true, Json::error_handler_t::replace);
  }
}

std::chrono::milliseconds milliseconds_of(double seconds) {
  // A negative time counts as 0 and fractions of a millisecond are cut off: 1.2345 s gives 1234
  // ms.
  return std::chrono::milliseconds(static_cast<long long>(std::max(0.0, seconds) * 1000.0));
}

// Lets the socket write what it accepted and then closes it; what is left after the bound is thrown away.
// The socket belongs to nobody from here on and deletes itself, so the connection may go at once.
void close_gracefully(QTcpSocket* s, double bound) {
  // A socket that is not connected has nothing it could still deliver, so it is dropped without
  // waiting. deleteLater is used because this may run inside one of the socket's own signals.
  if (s->state() != QAbstractSocket::ConnectedState) {
    s->abort();
    s->deleteLater();
    return;
  }
  // A child would be deleted together with the connection, before its last bytes are out.
  s->setParent(nullptr);
  auto drop = [s] {
    s->abort();
    s->deleteLater();
  };
  QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
  QObject::connect(s, &QAbstractSocket::errorOccurred, s, drop);
  // With the socket as context, the timer call lapses if the socket is deleted before the bound is
  // reached.
  QTimer::singleShot(milliseconds_of(bound), s, drop);
  // Comes after the connects, since it can emit disconnected at once when nothing is left to
  // write.
  s->disconnectFromHost();
}

}  // namespace

// ------------------------------------------------------------------------------------------ queues

void BackfillQueue::put(TelemetrySample sample) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(sample));
}

// Drops from the front only, which relies on samples being put in rising tick order: with ticks
// 10, 20 and 30, trimming through 20 leaves 30.
void BackfillQueue::trim_through(std::uint64_t tick) {
  std::lock_guard lock(mutex_);
  while (!items_.empty() && items_.front().tick <= tick) items_.pop_front();
}

std::deque<TelemetrySample> BackfillQueue::take_all() {
  std::lock_guard lock(mutex_);
  std::deque<TelemetrySample> out;
  // The swap leaves the queue empty and keeps the lock short, so the caller can work through the
  // samples without blocking put.
  out.swap(items_);
  return out;
}

std::size_t BackfillQueue::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::vector<std::uint64_t> BackfillQueue::ticks() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> out;
  for (const auto& s : items_) out.push_back(s.tick);
  return out;
}

// ------------------------------------------------------------------------------------------ wire form

TelemetryChannels telemetry_channels(const ChannelMetaMap& metas) {
  // The order of this list matters: a channel's position decides its place among the values of a
  // sample and its bit in the masks.
  TelemetryChannels out;
  out.reserve(metas.size());
  int highest = 0;
  for (const auto& [name, meta] : metas) {
    highest = std::max(highest, meta.sampleRate);
    // A channel without a name of its own takes its key in the map, and a rate above the cap is
    // announced as the cap.
    out.push_back(TelemetryChannel{meta.name.empty() ? name : meta.name, meta.units,
                                   std::min(meta.sampleRate, MAX_TELEMETRY_SAMPLE_RATE), meta.min, meta.max});
  }
  vlog::debug("TelemetryConnection: highest sample rate {} capped at {}", highest, MAX_TELEMETRY_SAMPLE_RATE);
  return out;
}

std::string telemetry_json(const Json& value) {
  std::string out;
  write_json(value, out);
  return out;
}

std::string telemetry_number(double value) {
  // Whole values lose their decimal point: 12.0 becomes 12, while 12.5 stays 12.5. The bound keeps
  // the cast within the range of long long and sends infinity to the dump below.
  if (std::trunc(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  return Json(value).dump();
}

std::string auth_message(const std::string& device_id) {
  Json msg{{"cmd", {{"auth", {{"deviceId", device_id}, {"apiVer", 1.1}}}}}};
  return telemetry_json(msg);
}

std::string meta_message(const TelemetryChannels& channels) {
  // Listed in the same order that sample_message walks, as samples carry no channel names.
  Json list = Json::array();
  for (const auto& c : channels) {
    list.push_back(Json{{"nm", c.name}, {"ut", c.units}, {"sr", c.sample_rate}, {"min", c.min}, {"max", c.max}});
  }
  return telemetry_json(Json{{"s", {{"meta", list}}}});
}

// Writes the values present, then the bit masks telling which channels they belong to. With
// channels A, B and C, where A is 1.5, B is missing and C is 2, tick 100 gives {"s": {"d": [1.5,
// 2, 5], "t": 100}}: mask 5 has bits 0 and 2 set.
std::string sample_message(const TelemetryChannels& channels, const TelemetrySample& sample) {
  const std::size_t n = channels.size();
  // One mask for each 32 channels begun: 32 channels need one, 33 need two. Zero is handled apart
  // because n - 1 would wrap around; it still gets one mask.
  std::vector<std::uint32_t> masks(n == 0 ? 1 : (n - 1) / 32 + 1, 0);
  std::string out = "{\"s\": {\"d\": [";
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    const double* v = sample.values.find(channels[i].name);
    // A missing or non-finite value is left out and its mask bit stays 0, so the values after it
    // move up.
    if (!v || !std::isfinite(*v)) continue;
    if (!first) out += ", ";
    first = false;
    out += telemetry_number(*v);
    masks[i / 32] |= (1u << (i % 32));
  }
  // The masks are written even when no value was, so the array is never empty; first still tells
  // whether a comma is due.
  for (std::uint32_t m : masks) {
    if (!first) out += ", ";
    first = false;
    out += std::to_string(m);
  }
  out += "], \"t\": ";
  out += std::to_string(sample.tick);
  out += "}}";
  return out;
}

// ------------------------------------------------------------------------------------------ connection

TelemetryConnection::TelemetryConnection(std::string host, int port, std::string device_id, const ChannelMetaMap& channels,
                                         DataBus* databus, StatusCallback status_callback,
                                         MessageCallback message_callback, std::shared_ptr<SampleQueue> sample_queue,
                                         std::shared_ptr<BackfillQueue> backfill_queue, int connection_attempts,
                                         TelemetryTimings timings)
    : host_(std::move(host)),
      port_(port),
      device_id_(std::move(device_id)),
      device_id_held_(device_id_),
      databus_(databus),
      status_callback_(std::move(status_callback)),
      message_callback_(std::move(message_callback)),
      sample_queue_(std::move(sample_queue)),
      backfill_queue_(std::move(backfill_queue)),
      connection_attempts_(connection_attempts),
      timings_(timings) {
  // Filled before any connecting, so channels() has a list to return from the start.
  meta_->channels = std::make_shared<const TelemetryChannels>(telemetry_channels(channels));
  if (databus_) {
    // Runs on the logger link's receive thread under the data bus's lock: builds aside, publishes by swap.
    // Before authorisation it does nothing.
    meta_listener_ = databus_->addMetaListener([state = meta_](const ChannelMetaMap& metas) {
      if (!state->authorized) return;
      auto fresh = std::make_shared<const TelemetryChannels>(telemetry_channels(metas));
      {
        std::lock_guard lock(state->mutex);
        // A sender that fetched the old list keeps it alive through its own shared pointer until
        // it is done.
        state->channels = std::move(fresh);
      }
      // Raised after the swap: the other way round, the consumer could clear the flag, send the
      // old list and leave the new one unannounced.
      state->should_send_meta = true;
    });
  }
}

TelemetryConnection::~TelemetryConnection() {
  // The consumer uses the queues and timings of this object, so it is joined before anything is
  // torn down. This can take as long as its current wait or sleep.
  consumer_running_ = false;
  if (consumer_thread_.joinable()) consumer_thread_.join();
  remove_meta_listener();
  if (socket_) {
    // Cut off first, so that signals from the abort do not call back into an object being
    // destroyed.
    socket_->disconnect(this);
    socket_->abort();
    delete socket_;
  }
}

double TelemetryConnection::now() const {
  // The steady clock does not follow changes of the system time, which could otherwise fake or
  // hide a heartbeat timeout.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<const TelemetryChannels> TelemetryConnection::channels() const {
  // The lock covers only the copy of the pointer; the list behind it is const and is not changed
  // after publishing.
  std::lock_guard lock(meta_->mutex);
  return meta_->channels;
}

void TelemetryConnection::report(const std::string& status, const std::optional<std::string>& message, int code) {
  // The callback may close the connection, so connection_made and handle_message look at
  // connected_ again before they go on. An exception from it is logged and goes no further.
  if (!status_callback_) return;
  try {
    status_callback_(status, message, code);
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "TelemetryConnection: status callback failed: ");
  }
}

void TelemetryConnection::start_connection(std::function<void()> on_ended) {
  // A start during a running attempt ends at once through its own callback and leaves the callback
  // of the running attempt in place.
  if (connected_ || connecting_) {
    if (on_ended) on_ended();
    return;
  }
  on_ended_ = std::move(on_ended);
  connecting_ = true;
  // Drops a partial line left from before, which would otherwise be joined to the first bytes of
  // the new connection.
  line_ = {};
  vlog::info("TelemetryConnection: connecting to {}:{}", host_, port_);
  socket_ = new QTcpSocket(this);
  connect(socket_, &QTcpSocket::connected, this, [this] { connection_made(); });
  connect(socket_, &QTcpSocket::readyRead, this, [this] {
    if (socket_) data_received(socket_->readAll());
  });
  // One signal serves both stages: after connecting it means a lost connection, before that a
  // failed open.
  connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (!socket_) return;
    if (connected_) {
      vlog::warning("TelemetryConnection: connection error: {}", socket_->errorString().toStdString());
      connection_lost();
    } else if (connecting_) {
      open_failed(socket_->errorString().toStdString());
    }
  });
  // When the peer closes, Qt emits errorOccurred and then disconnected. The first has already
  // closed the connection by then, so the loss is reported once.
  connect(socket_, &QTcpSocket::disconnected, this, [this] {
    if (connected_) connection_lost();
  });
  // The system's own limit on an unanswered open is about two minutes; the uplink gives up sooner.
  if (!connect_timer_) {
    connect_timer_ = new QTimer(this);
    connect_timer_->setSingleShot(true);
    connect(connect_timer_, &QTimer::timeout, this, [this] {
      // The flags are checked because the attempt may have been settled just as the timer ran out.
      if (connecting_ && !connected_) open_failed("no answer within " + telemetry_number(timings_.connect_timeout) + " s");
    });
  }
  connect_timer_->start(milliseconds_of(timings_.connect_timeout));
  socket_->connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
}

void TelemetryConnection::open_failed(const std::string& error) {
  if (connect_timer_) connect_timer_->stop();
  vlog::error("TelemetryConnection: error connecting to {}:{}: {}", host_, port_, error);
  // A failed attempt never streams; its metadata listener goes with it.
  remove_meta_listener();
  connected_ = false;
  connecting_ = false;
  if (socket_) {
    // Disconnected before the abort, so its signals do not lead back here; deleteLater because the
    // call may come from the socket's own errorOccurred.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
  report("error", std::string("Vantri: Error connecting"), ConnectionStatus::STATUS_DISCONNECTED);
  end();
}

void TelemetryConnection::end() {
  // Taken out before the call, so it runs once and may itself call start_connection, whose new
  // callback would otherwise be overwritten here.
  auto on_ended = std::move(on_ended_);
  on_ended_ = nullptr;
  if (on_ended) on_ended();
}

void TelemetryConnection::connection_made() {
  if (connect_timer_) connect_timer_->stop();
  if (!reported_connected_) {
    reported_connected_ = true;
    // The flags change before the report, so a callback that calls close_connection finds an open
    // connection to close.
    connecting_ = false;
    connected_ = true;
    report("ok", std::string("Vantri connected"), ConnectionStatus::STATUS_CONNECTED);
    if (!connected_) return;  // the status callback closed it
    write_line(auth_message(device_id_));
  }
}

namespace {

// The line feed is left out on purpose: it ends a line and is handled by data_received.
bool telemetry_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Follows the shape of the line byte by byte, so that data_received can tell a complete object
// before its line feed arrives. Braces inside strings do not count: {"a": "}"} closes at its last
// brace only. The state lives in line_ and so carries over from one read to the next.
void TelemetryConnection::scan_byte(char c) {
  LineScan& l = line_;
  switch (l.shape) {
    case LineScan::Shape::Blank:
      if (telemetry_space(c)) break;
      if (c == '{') {
        l.shape = LineScan::Shape::Object;
        l.depth = 1;
      } else {
        l.shape = LineScan::Shape::Other;
      }
      break;
    case LineScan::Shape::Object:
      if (l.in_string) {
        if (l.escaped) {
          // The byte after a backslash is skipped, so \" does not end the string.
          l.escaped = false;
        } else if (c == '\\') {
          l.escaped = true;
        } else if (c == '"') {
          l.in_string = false;
        }
      } else if (c == '"') {
        l.in_string = true;
      } else if (c == '{' || c == '[') {
        ++l.depth;
      } else if ((c == '}' || c == ']') && --l.depth == 0) {
        // Braces and brackets share one count; whether they pair up correctly is left to the
        // parser.
        l.shape = LineScan::Shape::Closed;
      }
      break;
    case LineScan::Shape::Closed:
      // Blanks may follow a complete object, but anything else makes the line no object and keeps
      // it from being parsed early.
      if (!telemetry_space(c)) l.shape = LineScan::Shape::Other;
      break;
    case LineScan::Shape::Other:
      break;
  }
}

// Splits the stream into lines; a read may end anywhere. For the bytes {"hb":1}, a line feed and
// {"st, the first line is handled and the last 4 bytes wait in line_ for the next read.
void TelemetryConnection::data_received(const QByteArray& bytes) {
  const char* data = bytes.constData();
  const auto n = static_cast<std::size_t>(bytes.size());
  std::size_t run = 0;  // the first byte not yet added to the line
  std::size_t i = 0;
  while (i < n) {
    std::size_t end = i + 1;  // past the bytes looked at in this step
    if (line_.shape == LineScan::Shape::Other) {
      // Nothing more to learn before the line feed.
      const void* lf = std::memchr(data + i, '\n', n - i);
      // Jumps to the line feed in one step, or to the end of this read when there is none.
      end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : n;
    } else if (data[i] != '\n') {
      scan_byte(data[i]);
    } else {
      end = i;
    }
    // A line longer than the limit closes the connection as soon as its first byte too many arrives.
    if (line_.bytes.size() + (end - run) > MAX_TELEMETRY_LINE) {
      vlog::error("TelemetryConnection: more than {} bytes without a line feed; closing", MAX_TELEMETRY_LINE);
      line_ = {};
      close_connection();
      return;
    }
    if (end < n && data[end] == '\n') {
      line_.bytes.append(data + run, end - run);
      take_line(line_.bytes);
      line_ = {};
      run = end + 1;
      i = end + 1;
    } else {
      i = end;
    }
  }
  // Adds nothing when the read ended with a line feed, as run is then equal to n.
  line_.bytes.append(data + run, n - run);
  if (line_.shape != LineScan::Shape::Closed) return;
  // A complete object without its line feed is handled at once and leaves the buffer. It is parsed once:
  // more bytes before its line feed could only make the line no object, which the line feed then reports.
  try {
    Json msg = json::parse_lenient(line_.bytes);
    // The line feed that follows then ends an empty line, which take_line skips, so the object is
    // not handled twice.
    line_ = {};
    if (msg.is_object()) {
      // Queued, because handling may close the connection while the read loop is still at work;
      // queued messages keep their order.
      QMetaObject::invokeMethod(this, [this, msg = std::move(msg)] { handle_message(msg); }, Qt::QueuedConnection);
    }
  } catch (const std::exception&) {
    line_.shape = LineScan::Shape::Other;  // its line feed reports it
  }
}

void TelemetryConnection::take_line(std::string_view line) {
  // Also true for an empty line, such as the rest of an object handled before its line feed.
  if (std::all_of(line.begin(), line.end(), telemetry_space)) return;
  // A line that is no object is told by its kind and length, never by its text: a service that echoes what
  // it was sent may send back the authentication line cut short ("viceId":"..."}}) or the key as a bare
  // string, where no member name tells that it is one.
  std::optional<Json> parsed;
  try {
    parsed = json::parse_lenient(line);
  } catch (const Json::exception& e) {
    vlog::warning("TelemetryConnection: cannot parse {}: {}", json::unshown_line(line), json::parse_failure(e));
    return;
  } catch (const std::exception& e) {
    vlog::warning("TelemetryConnection: cannot parse {}: {}", json::unshown_line(line), vlog::escape_controls(e.what()));
    return;
  }
  if (!parsed->is_object()) {
    vlog::warning("TelemetryConnection: ignoring {}, not an object", json::unshown_json(*parsed, line));
    return;
  }
  QMetaObject::invokeMethod(this, [this, msg = std::move(*parsed)] { handle_message(msg); }, Qt::QueuedConnection);
}

void TelemetryConnection::handle_message(const Json& message) {
  // The message was queued, and the connection may have closed in the meantime.
  if (!connected_) return;
  try {
    if (auto hb = message.find("hb"); hb != message.end()) {
      last_heartbeat_ = now();
      if (hb->is_object()) {
        if (auto lt = hb->find("lt"); lt != hb->end()) {
          // The tick in "lt" releases the samples kept for resending: 500 drops those up to and
          // including tick 500. A negative value counts as 0.
          if (auto tick = json::as_whole(*lt)) backfill_queue_->trim_through(static_cast<std::uint64_t>(std::max(0LL, *tick)));
        }
      }
    }
    auto status = message.find("status");
    if (status == message.end()) {
      // Messages without a status go to the callback, heartbeats included.
      if (message_callback_) message_callback_(message);
      return;
    }
    // Only the first accepted status counts; later ones would otherwise send the backlog and start
    // the stream again.
    if (meta_->authorized) return;
    if (status->is_string() && status->get<std::string>() == "ok") {
      report("ok", std::string("Vantri authorized"), ConnectionStatus::STATUS_AUTHORIZED);
      if (!connected_) return;
      // The metadata goes ahead of the backlog, since samples can only be read against the channel
      // list.
      send_meta();
      // Starts the heartbeat time afresh, so the consumer does not measure its timeout from an
      // older moment.
      last_heartbeat_ = now();
      std::optional<long long> lt;
      if (auto it = message.find("lt"); it != message.end()) lt = json::as_whole(*it);
      // Resending needs both a known last tick and an earlier attempt. Otherwise the samples that
      // piled up are dropped and the stream begins with new ones.
      if (lt && connection_attempts_ > 1) {
        backfill(static_cast<std::uint64_t>(std::max(0LL, *lt)));
      } else {
        vlog::info("TelemetryConnection: backfill start unknown; clearing the sample queue");
        sample_queue_->clear();
      }
      // From here on the data bus listener accepts new metadata.
      meta_->authorized = true;
      start_consumer();
      report("ok", std::nullopt, ConnectionStatus::STATUS_STREAMING);
    } else {
      // The refusal's status names the kind of refusal; the rest of the reply is the service's own text,
      // which may quote the key it refused ("unknown device ...") in any form.
      vlog::warning("TelemetryConnection: authentication refused: {}, a reply of {} member{}",
                    status->is_string() ? "status '" + vlog::outside_text(status->get<std::string>()) + "'"
                                        : std::string("a status that is a JSON ") + status->type_name(),
                    message.size(), message.size() == 1 ? "" : "s");
      // Reported ahead of the close, which adds a report of its own that the link is disconnected.
      report("error", std::string("Vantri: Auth failed"), ConnectionError::ERROR_AUTHENTICATING);
      close_connection();
    }
  } catch (...) {
    // Runs from the event loop, and Qt does not support exceptions passing through it.
    vlog::log_exception(spdlog::level::err, "TelemetryConnection: error handling message: ");
  }
}

void TelemetryConnection::backfill(std::uint64_t last_tick) {
  // Takes everything out and sends only what is newer: with ticks 10, 20 and 30 and a last tick of
  // 20, only 30 is sent.
  auto entries = backfill_queue_->take_all();
  if (!entries.empty()) vlog::info("TelemetryConnection: backfilling from {} entries after tick {}", entries.size(), last_tick);
  for (const auto& entry : entries) {
    if (entry.tick > last_tick) send_sample(entry);
  }
}

void TelemetryConnection::write_line(const std::string& line) {
  // Drops the line silently when there is no connection; send_api_msg checks beforehand so that it
  // can tell its caller.
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
  QByteArray bytes = QByteArray::fromStdString(line);
  bytes += '\n';
  // This only fills the socket's buffer, and the event loop sends it later, which is why closing
  // has to flush.
  socket_->write(bytes);
}

void TelemetryConnection::send_meta() { write_line(meta_message(*channels())); }

void TelemetryConnection::send_sample(const TelemetrySample& sample) { write_line(sample_message(*channels(), sample)); }

// True means that the message was handed to the socket, not that it arrived.
bool TelemetryConnection::send_api_msg(const Json& msg) {
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
    vlog::error("TelemetryConnection: not connected, cannot send {}", vlog::outside_text(json::to_wire(msg)));
    return false;
  }
  write_line(telemetry_json(msg));
  return true;
}

void TelemetryConnection::remove_meta_listener() {
  if (databus_ && meta_listener_) databus_->remove_meta_listener(*meta_listener_);
  // Emptied so that a second call does nothing: the destructor comes here again after a close.
  meta_listener_.reset();
}

void TelemetryConnection::start_consumer() {
  // The exchange lets one caller through; a start while the consumer runs changes nothing.
  if (consumer_running_.exchange(true)) return;
  // A consumer that ended by itself is still joinable, and assigning over it would terminate the
  // program.
  if (consumer_thread_.joinable()) consumer_thread_.join();
  consumer_thread_ = std::thread([this] {
    consumer();
    safe_thread_exit();
  });
}

// Feeds the stream from its own thread but never touches the socket: sends and closes are posted
// to the event loop. It ends when consumer_running_ is cleared, the heartbeat times out, the event
// loop closes or the errors exceed their limit.
void TelemetryConnection::consumer() {
  vlog::info("TelemetryConnection: consumer started");
  // Makes the first pass describe the channels once more before it sends a sample.
  meta_->should_send_meta = true;
  int errors = 0;
  bool catching_up = false;
  QPointer<TelemetryConnection> self(this);
  auto on_loop = [self](std::function<void(TelemetryConnection&)> fn) {
    auto* app = QCoreApplication::instance();
    // The runtime_error lands in the handler below that ends the consumer, as nothing can be sent
    // without an event loop.
    if (!app || QCoreApplication::closingDown()) throw std::runtime_error("event loop closed");
    QMetaObject::invokeMethod(
        app,
        [self, fn = std::move(fn)] {
          // The connection may be deleted before the call runs; the pointer is then null and the
          // call does nothing.
          if (self) fn(*self);
        },
        Qt::QueuedConnection);
  };
  auto close = [&] { on_loop([](TelemetryConnection& c) { c.close_connection(); }); };
  // The queue wait is cut into slices so a closed connection's consumer ends promptly.
  const double slice = std::min(0.05, timings_.sample_queue_timeout);
  while (consumer_running_) {
    try {
      if (!QCoreApplication::instance() || QCoreApplication::closingDown()) break;
      if (meta_->should_send_meta.exchange(false)) on_loop([](TelemetryConnection& c) { c.send_meta(); });
      std::optional<TelemetrySample> entry;
      double waited = 0;
      while (consumer_running_ && !entry && waited < timings_.sample_queue_timeout) {
        // The last slice is cut to fit: a timeout of 0.12 s is waited as 0.05, 0.05 and 0.02.
        entry = sample_queue_->get(std::min(slice, timings_.sample_queue_timeout - waited));
        waited += slice;
      }
      if (!consumer_running_) break;
      if (entry) {
        // New metadata that arrived during the wait is described before this sample.
        if (meta_->should_send_meta.exchange(false)) on_loop([](TelemetryConnection& c) { c.send_meta(); });
        on_loop([sample = *entry](TelemetryConnection& c) { c.send_sample(sample); });
        // A sent sample stays here until a heartbeat confirms its tick, so that a later login can
        // send it again.
        backfill_queue_->put(std::move(*entry));
      }
      // Checked on each pass, with or without a sample, so a steady flow of samples cannot hide a
      // silent service.
      if (now() - last_heartbeat_.load() > timings_.heartbeat_timeout) {
        vlog::error("TelemetryConnection: Heartbeat timeout after {} sec; reconnecting",
                    static_cast<int>(timings_.heartbeat_timeout));
        close();
        break;
      }
      // An empty wait counts as an error. out_of_range is not a runtime_error, so it goes to the
      // counting handler below and does not end the consumer at once.
      if (!entry) throw std::out_of_range("no sample within " + decimal::text(timings_.sample_queue_timeout) + " s");
      std::size_t waiting = sample_queue_->size();
      if (waiting > 0) {
        if (!catching_up) vlog::info("TelemetryConnection: catching up on {} samples", waiting);
        catching_up = true;
        // The pause applies only while samples are waiting, so a backlog goes out in steps and not
        // in one burst.
        std::this_thread::sleep_for(to_duration(timings_.backfill_throttling_delay));
      } else {
        catching_up = false;
      }
    } catch (const std::runtime_error& e) {
      vlog::error("TelemetryConnection: consumer stopped: {}", e.what());
      try {
        close();
      } catch (...) {
      }
      break;
    } catch (const std::exception& e) {
      vlog::warning("TelemetryConnection: consumer error: {}", e.what());
      // Counts over the consumer's whole life: with a limit of 3, the fourth error closes the
      // connection.
      if (++errors > timings_.max_send_errors) {
        vlog::error("TelemetryConnection: Too many errors, dropping connection");
        try {
          close();
        } catch (...) {
        }
        break;
      }
    }
  }
  consumer_running_ = false;
  vlog::info("TelemetryConnection: consumer exited");
}

void TelemetryConnection::connection_lost() { close_connection(); }

void TelemetryConnection::close_connection() {
  // A close can come from the socket, the consumer, a refusal or a callback; the first does the
  // work and the others return here, so the end is reported once.
  if (!connected_ && !connecting_) return;
  vlog::info("TelemetryConnection: closing connection to {}:{}", host_, port_);
  if (connect_timer_) connect_timer_->stop();
  remove_meta_listener();
  // Only asks the consumer to stop. The join is left to the destructor or the next start, so the
  // event loop is not held up here.
  consumer_running_ = false;
  connected_ = false;
  connecting_ = false;
  meta_->authorized = false;
  if (socket_) {
    QTcpSocket* s = socket_;
    // Let go before flushing: from here write_line finds no socket, and the disconnect below keeps
    // its last signals away from this object.
    socket_ = nullptr;
    s->disconnect(this);
    // Alert replies and acknowledgements were reported as sent: deliver them before closing.
    close_gracefully(s, timings_.close_flush_timeout);
  }
  report("ok", std::string("Vantri disconnected"), ConnectionStatus::STATUS_DISCONNECTED);
  // Comes last, when the state is fully reset, because the callback may start a new connection.
  end();
}

}  // namespace velquist
