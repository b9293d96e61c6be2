#pragma once
// The live telemetry uplink: relays the connected logger's live data to the cloud service's telemetry
// endpoint. It decides when an uplink may run (app telemetry on, a compatible logger connected, the
// logger's own cellular telemetry off, a streaming key and channels known), owns what outlives one
// connection (sample and backfill queues, the tick counter, the reconnect back-off), takes one snapshot
// of the latest values ten times a second while an uplink runs or reconnects, and reports its state
// through signals the toolbar shows.
// Messages from the service leave through on_api_msg; answers go back through send_api_msg.
//
// Properties may be set from any thread; whatever that does to the connection runs on the GUI thread,
// whose event loop carries the connection, and the signals are emitted there.
#include "channel/channel_meta.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_host.h"
#include "util/frame_clock.h"
#include "util/held_secrets.h"
#include "util/json.h"
#include "util/listeners.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velquist {

class DataBus;

struct TelemetryManagerOptions {
  std::optional<std::string> device_id;
  std::optional<std::string> host;  // none: the build's telemetry host
  std::optional<int> port;          // none: 8080
  std::optional<bool> telemetry_enabled;
  TelemetryTimings timings;
  FrameClock* clock = nullptr;  // the reconnect timer; none: frame_clock()
};

class TelemetryManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool telemetry_enabled READ telemetry_enabled WRITE set_telemetry_enabled NOTIFY telemetry_enabled_changed)
  Q_PROPERTY(bool data_connected READ data_connected WRITE set_data_connected NOTIFY data_connected_changed)

 public:
  TelemetryManager(DataBus& databus, TelemetryManagerOptions options = {}, QObject* parent = nullptr);
  ~TelemetryManager() override;
  TelemetryManager(const TelemetryManager&) = delete;
  TelemetryManager& operator=(const TelemetryManager&) = delete;

  // ---- observable properties; a change (and only a change) runs its handler ----
  bool telemetry_enabled() const { return telemetry_enabled_; }
  bool data_connected() const { return data_connected_; }
  bool cell_enabled() const { return cell_enabled_; }
  std::optional<std::string> device_id() const;
  std::optional<ChannelMetaMap> channels() const;
  void set_telemetry_enabled(bool enabled);
  void set_data_connected(bool connected);
  void set_cell_enabled(bool enabled);
  void set_device_id(std::optional<std::string> device_id);
  void set_channels(std::optional<ChannelMetaMap> channels);

  // Writes the message to the service; true once it was written to an open connection. GUI thread.
  bool send_api_msg(const Json& msg);

  // The logger's configuration was read or written: takes the cellular state, then the streaming key.
  // `config` is the whole document {"lgxCfg": {..., "connCfg": {"cellCfg": {"cellEn"}, "telCfg": {"deviceId"}}}}.
  void on_config_updated(const Json& config);
  void on_config_written(const Json& config);

  // Restarts the uplink when it may run (closing a running one), else only logs. GUI thread.
  void start();
  // Cancels a pending reconnect and closes the current connection. GUI thread.
  void stop();

  // What tests read.
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  SampleQueue& sample_queue() { return *sample_queue_; }
  BackfillQueue& backfill_queue() { return *backfill_queue_; }
  TelemetryConnection* connection() const { return connection_.get(); }
  int connection_attempts() const { return connection_attempts_; }
  std::uint64_t last_tick() const { return last_tick_; }

 signals:
  void telemetry_enabled_changed(bool enabled);
  void data_connected_changed(bool connected);
  void on_connecting(const QString& message);
  void on_connected(const QString& message);
  void on_streaming(bool streaming);
  void on_disconnected(const QString& message);
  void on_error(const QString& message);
  void on_auth_error(const QString& message);
  void on_api_msg(const velquist::Json& message);

 private:
  bool enable_condition() const;
  void user_stop();
  void connection_attempt();
  void schedule_reconnect();
  void cancel_reconnect();
  void on_status(const std::string& status, const std::optional<std::string>& message, int code);
  void take_config(const Json& config);
  // Whether the producer queues snapshots; off also empties the queue.
  void set_queueing(bool on);
  // Runs fn on the GUI thread: at once there, else queued.
  void on_loop(std::function<void()> fn);
  void producer();
  FrameClock& clock() const;

  DataBus& databus_;
  TelemetryManagerOptions options_;
  std::string host_;
  int port_ = TELEMETRY_PORT;

  std::atomic<bool> telemetry_enabled_{false};
  std::atomic<bool> data_connected_{false};
  std::atomic<bool> cell_enabled_{false};
  mutable std::mutex props_mutex_;
  std::optional<std::string> device_id_;
  vlog::HeldSecret device_id_held_;  // masked in every log line while it is the key
  std::optional<ChannelMetaMap> channels_;

  std::shared_ptr<TelemetryConnection> connection_;
  ClockEventPtr pending_reconnect_;
  int retry_count_ = 0;
  bool auth_failed_ = false;
  bool destroying_ = false;
  int connection_attempts_ = 0;
  std::shared_ptr<SampleQueue> sample_queue_;
  std::shared_ptr<BackfillQueue> backfill_queue_ = std::make_shared<BackfillQueue>();

  std::optional<ListenerHandle> meta_listener_;
  std::optional<ListenerHandle> sample_listener_;
  std::mutex sample_mutex_;
  ChannelValueMap latest_sample_;

  std::atomic<std::uint64_t> last_tick_{0};
  // The producer queues samples: set by a start that connects, cleared by a user stop, a refused key and
  // a disconnect that is not followed by a reconnect. Changed under producer_mutex_.
  std::atomic<bool> queueing_{false};
  std::mutex producer_mutex_;
  std::condition_variable producer_cv_;
  bool producer_stop_ = false;
  std::thread producer_thread_;
};

// The one manager the application creates at start-up: the data bus, the telemetry host given on the
// command line (none: the build's) and the user's preference for app telemetry.
std::unique_ptr<TelemetryManager> make_telemetry_manager(DataBus& databus, const std::optional<std::string>& host,
                                                         bool telemetry_enabled);

}  // namespace velquist
