#pragma once
// Keeps live data flowing from a connected logger into the data bus. It decodes the logger's "meta"
// and "s" messages, and either asks the logger to stream samples at a rate chosen by what the user
// is looking at (50 a second while the dashboard is shown or a session records, 1 otherwise), or,
// for a logger without the `telemstream` capability, polls for samples on a thread of its own at
// the same rates. Over a transport that streams by itself no rate is ever sent.
//
// Threads: start runs on the logger link's device-search thread; the capabilities answer and view
// changes on the GUI thread; stop on the link controller's worker (a link restart, the shutdown);
// recording changes on whichever thread the recorder raises them; on_meta/on_sample on the link's
// receive thread; on_disconnect on whichever thread noticed the loss (possibly one that holds the
// link's send lock, or the polling thread itself), so the disconnect path only tells the polling
// thread to end and never waits for it.
//
// The bus, the link and the recorder given to start must outlive the pump (or its stop and
// destruction), and the link's receive thread must have stopped before the pump is destroyed.
#include "api/lgxapi.h"
#include "config/capabilities.h"
#include "databus/recording_state.h"
#include "databus/databus.h"
#include "databus/databus_feeder.h"
#include "util/frame_clock.h"
#include "util/json.h"
#include "util/sync.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquist {

struct DataBusPumpTimings {
  double SAMPLE_POLL_EXCEPTION_RECOVERY = 10.0;  // pause of the polling thread after a failure (s)
  FrameClock* clock = nullptr;                   // paces the polling thread; real time when none
};

class DataBusPump {
 public:
  static constexpr int TELEMETRY_RATE_ACTIVE_HZ = 50;
  static constexpr int TELEMETRY_RATE_IDLE_HZ = 1;
  static constexpr int SAMPLES_TO_WAIT_FOR_META = DataBusFeeder::SAMPLES_TO_WAIT_FOR_META;
  // Main views that need the high rate.
  static const std::vector<std::string>& TELEMETRY_ACTIVE_VIEWS();

  explicit DataBusPump(DataBusPumpTimings timings = {});
  ~DataBusPump();
  DataBusPump(const DataBusPump&) = delete;
  DataBusPump& operator=(const DataBusPump&) = delete;

  // Called when a compatible logger is found. The recorder may be null (no rate change on recording).
  void start(DataBus& data_bus, LgxApi& vq_api, RecordingStateSource* session_recorder,
             bool auto_streaming_supported);
  // At shutdown and before the link restarts: a streaming logger is told rate 0, polling ends.
  void stop();
  // Every switch of the main view, also to the view already shown.
  void on_view_change(const std::string& view_name);
  // Asks the logger for its channel list, whatever the pump's state.
  void meta_is_stale();
  // Whether the application wants the pump running (set by start, cleared by stop).
  bool is_running() const { return _should_run.load(); }

  // Listeners of the logger messages "meta" and "s" (receive thread).
  void on_meta(const Json& message, MessageSource* source);
  void on_sample(const Json& message, MessageSource* source);
  // Connect and disconnect listeners of the logger link.
  void on_connect();
  void on_disconnect();
  // Switches polling off and waits for the polling thread.
  void stopDataPump();

  bool is_telemetry_active() const;
  int current_sample_rate() const;
  // The logger's capabilities once it answered.
  std::optional<Capabilities> vq_capabilities() const;
  // Whether a polling thread is at work (not told to end).
  bool is_polling() const;

 private:
  // One polling thread's controls; the thread holds them too, so they outlive its retirement.
  struct PollControl {
    ThreadEvent cancel;  // the thread should end
    ThreadEvent wake;    // ends the current pause early (rate change, cancel)
    std::atomic<bool> ended{false};
  };
  struct PollThread {
    std::thread thread;
    std::shared_ptr<PollControl> control;
  };

  void attach(DataBus& data_bus, LgxApi& vq_api, RecordingStateSource* session_recorder);
  void detach();
  void _start();
  void _start_sample_streaming();
  void on_capabilities(const Json& result);
  void on_capabilities_failed(const std::string& error);
  void _start_telemetry();
  void _start_polling_telemetry();
  void _on_session_recording(bool is_recording);
  void _stop(bool disconnected);
  // Tells every polling thread to end; with `join`, also waits for those that are not the caller.
  void end_polling(bool join);
  void wake_polling();
  void sample_worker(PollControl& control);
  // The polling thread's pauses, on the clock of the timings.
  bool pause(ThreadEvent& wake, double seconds);
  std::shared_ptr<DataBusFeeder> feeder() const;

  DataBusPumpTimings timings_;

  std::atomic<LgxApi*> _vq_api{nullptr};
  DataBus* _data_bus = nullptr;
  RecordingStateSource* _session_recorder = nullptr;

  mutable std::mutex attach_mutex_;  // the remembered link, bus and recorder and their registrations
  ListenerHandle sample_listener_ = 0;
  ListenerHandle meta_listener_ = 0;
  ListenerHandle connect_listener_ = 0;
  ListenerHandle disconnect_listener_ = 0;
  ListenerHandle recording_listener_ = 0;

  mutable std::mutex feeder_mutex_;
  std::shared_ptr<DataBusFeeder> feeder_;  // the one sample decoder, built for the bus

  ThreadEvent _poll;  // the pump is switched on; polling runs while it is set
  std::atomic<bool> _should_run{false};
  std::atomic<bool> _running{false};
  std::atomic<bool> _starting{false};
  std::atomic<bool> _auto_streaming_supported{false};
  std::atomic<bool> view_active_{false};
  std::atomic<bool> _is_recording{false};

  mutable std::mutex state_mutex_;  // _current_view, _vq_capabilities
  std::string _current_view;
  std::optional<Capabilities> _vq_capabilities;

  mutable std::mutex poll_mutex_;  // the polling threads
  std::optional<PollThread> _sample_thread;
  std::vector<PollThread> retired_;  // told to end, not joined yet

  // Callbacks posted to the GUI thread hold it weakly, so they do nothing once the pump is gone.
  std::shared_ptr<DataBusPump*> life_ = std::make_shared<DataBusPump*>(this);
};

}  // namespace velquist
