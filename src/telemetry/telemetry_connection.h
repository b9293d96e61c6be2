#pragma once
// One TCP session with the cloud service's live-telemetry endpoint, and the uplink's wire protocol:
// newline-delimited JSON objects in UTF-8 over plain TCP (the service listens on port 8080 without TLS).
//
//   to the service   {"cmd": {"auth": {"deviceId": <streaming key>, "apiVer": 1.1}}}     once, on connect
//                    {"s": {"meta": [{"nm", "ut", "sr", "min", "max"}, ...]}}           channel description
//                    {"s": {"d": [<present values>..., <mask words>...], "t": <tick>}}  one sample
//   from the service {"status": "ok", "lt": <tick>}   accepts the key (any other status refuses it)
//                    {"hb": {"lt": <tick>}}           heartbeat: every sample up to lt is acknowledged
//                    anything else                    handed to the manager's message callback
//
// The connection lives on the GUI thread, whose event loop carries the socket; its consumer worker takes
// samples from the manager's queue and hands every send and close back to the GUI thread.
#include "channel/channel_meta.h"
#include "databus/channel_values.h"
#include "util/held_secrets.h"
#include "util/json.h"
#include "util/listeners.h"
#include "util/sync.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QTcpSocket;
class QTimer;

namespace velquist {

class DataBus;

// Status codes reported through the status callback.
struct ConnectionStatus {
  static constexpr int STATUS_UNINITIALIZED = -1;
  static constexpr int STATUS_DISCONNECTED = 0;
  static constexpr int STATUS_CONNECTED = 1;
  static constexpr int STATUS_AUTHORIZED = 2;
  static constexpr int STATUS_STREAMING = 3;
};

// Error codes; they never collide with the status codes.
struct ConnectionError {
  static constexpr int ERROR_UNKNOWN_MESSAGE = -10;
  static constexpr int ERROR_CONNECTING = 10;
  static constexpr int ERROR_AUTHENTICATING = 11;
  static constexpr int ERROR_UNKNOWN = 12;
  static constexpr int ERROR_CONNECTION_REFUSED = 13;
  static constexpr int ERROR_TIMEOUT = 14;
};

inline constexpr int MAX_TELEMETRY_SAMPLE_RATE = 10;      // producer ticks per second; cap of every channel's rate
inline constexpr std::size_t MAX_SAMPLE_QUEUE_SIZE = 18000;  // 30 minutes at 10 per second
inline constexpr double HEARTBEAT_TIMEOUT = 20.0;          // s of silence before the connection is dropped
inline constexpr double BACKFILL_THROTTLING_DELAY = 0.005;  // s between samples while catching up
inline constexpr int MAX_SEND_ERRORS = 5;                  // the sixth consumer error drops the connection
inline constexpr double SAMPLE_QUEUE_TIMEOUT = 5.0;        // s the consumer waits for the next sample
inline constexpr double RETRY_WAIT_START = 2.0;            // s before the first reconnect
inline constexpr double RETRY_MULTIPLIER = 10.0;
inline constexpr double RETRY_WAIT_MAX_TIME = 10.0;        // s, cap of the reconnect wait
inline constexpr double CONNECT_TIMEOUT = 10.0;            // s an open may take before it counts as failed
inline constexpr double CLOSE_FLUSH_TIMEOUT = 2.0;         // s a close waits for accepted lines to leave
inline constexpr int TELEMETRY_PORT = 8080;
// Longest line the service may send, in bytes without its line feed; one byte more closes the connection.
inline constexpr std::size_t MAX_TELEMETRY_LINE = 1 << 20;

// Every wait of the uplink; tests shorten them.
struct TelemetryTimings {
  double heartbeat_timeout = HEARTBEAT_TIMEOUT;
  double backfill_throttling_delay = BACKFILL_THROTTLING_DELAY;
  int max_send_errors = MAX_SEND_ERRORS;
  double sample_queue_timeout = SAMPLE_QUEUE_TIMEOUT;
  double producer_period = 1.0 / MAX_TELEMETRY_SAMPLE_RATE;
  double retry_wait_start = RETRY_WAIT_START;
  double retry_multiplier = RETRY_MULTIPLIER;
  double retry_wait_max_time = RETRY_WAIT_MAX_TIME;
  std::size_t sample_queue_size = MAX_SAMPLE_QUEUE_SIZE;
  double connect_timeout = CONNECT_TIMEOUT;
  double close_flush_timeout = CLOSE_FLUSH_TIMEOUT;
};

// One snapshot: a tick unique and rising across the process, and the latest value of every channel.
struct TelemetrySample {
  std::uint64_t tick = 0;
  ChannelValueMap values;
};

using SampleQueue = BlockingQueue<TelemetrySample>;

// Samples sent but not yet acknowledged by a heartbeat. Thread-safe.
class BackfillQueue {
 public:
  void put(TelemetrySample sample);
  // Removes entries from the head while their tick is at most `tick`.
  void trim_through(std::uint64_t tick);
  std::deque<TelemetrySample> take_all();
  std::size_t size() const;
  std::vector<std::uint64_t> ticks() const;

 private:
  mutable std::mutex mutex_;
  std::deque<TelemetrySample> items_;
};

// The connection's copy of one channel's description.
struct TelemetryChannel {
  std::string name;
  std::string units;
  int sample_rate = 0;  // capped at MAX_TELEMETRY_SAMPLE_RATE
  Json min;
  Json max;
};
using TelemetryChannels = std::vector<TelemetryChannel>;

// Copies of the channels with their rates capped.
TelemetryChannels telemetry_channels(const ChannelMetaMap& metas);

// The wire form: one blank after every comma and colon, non-ASCII as \u escapes, keys in build order.
std::string telemetry_json(const Json& value);
// A number as it goes on the wire: a whole value without a fraction, else the shortest form that reads back.
std::string telemetry_number(double value);
// The lines the application writes (without the line feed).
std::string auth_message(const std::string& device_id);
std::string meta_message(const TelemetryChannels& channels);
// Present values in channel order, then floor((n-1)/32)+1 mask words (one when there are no channels);
// a value that is not finite counts as absent.
std::string sample_message(const TelemetryChannels& channels, const TelemetrySample& sample);

class TelemetryConnection : public QObject {
  Q_OBJECT

 public:
  // status: "ok" or "error"; message: a text, or none where the protocol passes false.
  using StatusCallback = std::function<void(const std::string& status, const std::optional<std::string>& message, int code)>;
  using MessageCallback = std::function<void(const Json& message)>;

  TelemetryConnection(std::string host, int port, std::string device_id, const ChannelMetaMap& channels,
                      DataBus* databus, StatusCallback status_callback, MessageCallback message_callback,
                      std::shared_ptr<SampleQueue> sample_queue, std::shared_ptr<BackfillQueue> backfill_queue,
                      int connection_attempts, TelemetryTimings timings = {});
  ~TelemetryConnection() override;

  // Opens the TCP connection; on_ended runs on the GUI thread once the connection has ended (at once when
  // one is already running or being opened). An open that takes longer than the connect time-out fails
  // like a refused one. GUI thread.
  void start_connection(std::function<void()> on_ended = {});
  // Idempotent close; a close while the connection is being opened aborts the attempt. Lines already
  // accepted still go out: the socket outlives the connection until they are written or the close's
  // bound ran out. GUI thread.
  void close_connection();
  // Writes the object as one line; false (and an error line) without an open connection. GUI thread.
  bool send_api_msg(const Json& msg);

  bool is_connected() const { return connected_; }
  bool is_authorized() const { return meta_->authorized; }
  bool consumer_running() const { return consumer_running_.load(); }

 private:
  void connection_made();
  void data_received(const QByteArray& bytes);
  void scan_byte(char c);
  void take_line(std::string_view line);
  void connection_lost();
  void open_failed(const std::string& error);
  void handle_message(const Json& message);
  void backfill(std::uint64_t last_tick);
  void start_consumer();
  void consumer();
  void write_line(const std::string& line);
  void send_meta();
  void send_sample(const TelemetrySample& sample);
  void remove_meta_listener();
  void report(const std::string& status, const std::optional<std::string>& message, int code);
  void end();
  std::shared_ptr<const TelemetryChannels> channels() const;
  double now() const;

  std::string host_;
  int port_;
  std::string device_id_;
  vlog::HeldSecret device_id_held_;  // a service may echo the key back anywhere in what it sends
  DataBus* databus_;
  std::optional<ListenerHandle> meta_listener_;
  StatusCallback status_callback_;
  MessageCallback message_callback_;
  std::shared_ptr<SampleQueue> sample_queue_;
  std::shared_ptr<BackfillQueue> backfill_queue_;
  int connection_attempts_;
  TelemetryTimings timings_;

  // Shared with the data bus's meta listener, which may still be running when the connection goes.
  struct MetaState {
    std::mutex mutex;
    std::shared_ptr<const TelemetryChannels> channels;
    std::atomic<bool> authorized{false};
    std::atomic<bool> should_send_meta{true};
  };
  std::shared_ptr<MetaState> meta_ = std::make_shared<MetaState>();

  QPointer<QTcpSocket> socket_;
  QTimer* connect_timer_ = nullptr;  // a child, made by the first open
  // The line being received (its bytes since the last line feed) and what is known of its shape, so each
  // byte is looked at once however the line is cut into reads.
  struct LineScan {
    enum class Shape { Blank, Object, Closed, Other };
    std::string bytes;
    Shape shape = Shape::Blank;  // Object: one "{" opened it; Closed: its last bracket closed, blanks since
    std::size_t depth = 0;       // brackets open in an Object
    bool in_string = false;
    bool escaped = false;
  };
  LineScan line_;
  std::atomic<double> last_heartbeat_{0};
  bool connected_ = false;
  bool connecting_ = false;
  bool reported_connected_ = false;
  std::function<void()> on_ended_;

  std::atomic<bool> consumer_running_{false};
  std::thread consumer_thread_;
};

}  // namespace velquist
