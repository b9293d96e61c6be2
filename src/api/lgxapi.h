#pragma once
// The one client of the logger's JSON command protocol: frames and writes commands, reads and
// dispatches every line the logger sends, and runs queued command sequences that wait for each reply
// with time-outs, wake-up pokes and retries, reporting progress and results on the GUI thread.
#include "api/api_dispatcher.h"
#include "api/link_settings.h"
#include "comms/commscommon.h"
#include "config/capabilities.h"
#include "config/config_source.h"
#include "config/version_config.h"
#include "util/frame_clock.h"
#include "util/json.h"
#include "util/report_limiter.h"
#include "util/listeners.h"
#include "util/sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velquist {

class LgxConfig;

namespace lgxapi {
inline constexpr int TRACK_ADD_MODE_IN_PROGRESS = 1;
inline constexpr int TRACK_ADD_MODE_COMPLETE = 2;
inline constexpr int SCRIPT_ADD_MODE_IN_PROGRESS = 1;
inline constexpr int SCRIPT_ADD_MODE_COMPLETE = 2;
inline constexpr int DEFAULT_LEVEL2_RETRIES = 3;      // resends after the first send
inline constexpr double DEFAULT_MSG_RX_TIMEOUT = 1;   // one wait for a reply (s)
inline constexpr double LONG_MSG_RX_TIMEOUT = 10;     // reply wait while the logger formats its storage
inline constexpr double AUTODETECT_COOLOFF_TIME = 1;  // pause after every device search
inline constexpr int AUTODETECT_LEVEL2_RETRIES = 1;   // resends while a search is requested
inline constexpr int DEFAULT_READ_RETRIES = 2;        // reply waits after each send
inline constexpr double COMMS_KEEP_ALIVE_TIMEOUT = 2;
inline constexpr double NO_DATA_AVAILABLE_DELAY = 0.1;
// The longest a write's first command waits for the note of the write to be kept (ConfigWriteObserver): a disk
// that never answers does not hold the write for ever.
inline constexpr double WRITE_NOTE_WAIT = 10;
}  // namespace lgxapi

// The order in which a search tries the listed devices: the last known device (when there is one)
// first and again after each other device, so a logger that went away briefly is found again soonest.
// Listed d1, d2 with last known L give L, d1, L, d2, L. An L the transport does not list is tried only when
// `unlisted_last_known` (a transport whose list can miss a logger that is there); otherwise it is left out.
std::vector<std::string> device_search_order(std::vector<std::string> listed, const std::string& last_known,
                                             bool unlisted_last_known = true);

// What the user is told about a logger whose firmware is too old: "Detected <friendly name> v<version>",
// an empty line, "Please upgrade firmware to <minimum version> or higher".
std::string incompatible_firmware_message(const VersionConfig& version);

// Every wait and pause of the client, in seconds; tests shorten them.
struct LgxApiTimings {
  double DEFAULT_MSG_RX_TIMEOUT = lgxapi::DEFAULT_MSG_RX_TIMEOUT;
  double LONG_MSG_RX_TIMEOUT = lgxapi::LONG_MSG_RX_TIMEOUT;
  double AUTODETECT_COOLOFF_TIME = lgxapi::AUTODETECT_COOLOFF_TIME;
  double COMMS_KEEP_ALIVE_TIMEOUT = lgxapi::COMMS_KEEP_ALIVE_TIMEOUT;
  double NO_DATA_AVAILABLE_DELAY = lgxapi::NO_DATA_AVAILABLE_DELAY;
  double COMMAND_SEQUENCE_TIMEOUT = 1.0;  // job wait before the sequence thread checks for a stop
  double PORT_NOT_OPEN_DELAY = 1.0;       // longest receive thread pause while the transport is closed
  double RX_ERROR_DELAY = 0.25;           // receive thread pause after a read error
  double RX_RECOVERY_DELAY = 5.0;         // receive thread pause after it started link recovery
};

using WinCallback = std::function<void(const Json& result)>;
using FailCallback = std::function<void(const std::string& error)>;

// A configuration write the user is asked about, with nothing in it the connected logger cannot hold (see
// WritePlan): what a write cut to the logger leaves out (the inputs and outputs it does not have, "Analog
// inputs 9 to 12", and the sections it has no room for, "driver identification"; none when it holds them all),
// the rules it switches off because their channel stays out, the channels of one name, recorded apart with the
// later under names of their own (LgxConfig::channel_name_twins), the capabilities it was judged by, and the
// question with all of that.
struct WriteCutOffer {
  std::vector<std::string> left_out;
  std::vector<std::string> switched_off;
  std::vector<std::string> twins;
  Capabilities logger;
  std::string text;  // WritePlan::offer_text
  bool cuts() const { return !left_out.empty() || !switched_off.empty(); }
};
// Told of every configuration write: `sending` on the thread that queues it (writeLgxCfg's caller, or the
// GUI-thread answer to the capabilities or the offer that follow it) as its commands are queued, with the logger
// written to and the document keys of the sections it sends (none when it only commits), before any of them
// goes: from then on the logger may run with settings of it that it has not saved. `saved` on the GUI thread
// once the logger answered the commit ("flashCfg"): it has saved all it runs with. A write that ends otherwise
// (a lost link, the client stopped, the program ended) is told nothing more.
// `sending` may return what its note of the write is kept by (a file written on a worker): the command-sequence
// thread waits for it, at most lgxapi::WRITE_NOTE_WAIT, before the write's first command goes.
struct ConfigWriteObserver {
  std::function<std::shared_future<void>(const VersionConfig& logger, const std::vector<std::string>& sections)> sending;
  std::function<void(const VersionConfig& logger)> saved;
};

// Puts the offer to the user; `answer(true)` writes the configuration (cut to the logger when something is
// left out or switched off), `answer(false)` sends nothing and calls no callback of the write.
using WriteCutCallback = std::function<void(const WriteCutOffer& offer, std::function<void(bool write)> answer)>;

// One command of a sequence: `name` is the reply awaited; `cmd` sends the command and receives the
// present values among payload, index, option and last, in that order.
struct LgxCmd {
  using Operation = std::function<void(const std::vector<Json>& args)>;
  std::string name;
  Operation cmd{};
  std::optional<Json> payload{};
  std::optional<Json> index{};
  std::optional<Json> option{};
  std::optional<Json> last{};

  std::vector<Json> present_args() const;
};

// One job of the command-sequence thread.
struct CommandSequence {
  std::vector<LgxCmd> command_list;
  // Runs on the command-sequence thread before the first command goes; none: nothing.
  std::function<void()> before_first;
  std::optional<std::string> rootName;  // results are wrapped under it when present
  WinCallback winCallback;
  FailCallback failCallback;
};

// No reply came for a command after all its sends and waits.
class CommandTimeoutException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LgxApiOptions {
  std::shared_ptr<Comms> comms;
  LgxApiTimings timings;
  ApiDispatcher* dispatcher = nullptr;  // the process-wide dispatcher when not given
  FrameClock* clock = nullptr;          // runs out the waits for replies; real time when not given
};

class LgxApi : public MessageSource {
 public:
  static constexpr const char* COMMAND_DELIMETER = "\r";

  explicit LgxApi(LinkSettings* settings, std::function<void()> on_disconnect = {},
                  std::function<void()> on_connect = {}, LgxApiOptions options = {});
  ~LgxApi() override;
  LgxApi(const LgxApi&) = delete;
  LgxApi& operator=(const LgxApi&) = delete;

  // Why a received line carries no message: it is no JSON, or JSON but no object (null, a number, a list:
  // noise, or a logger script that prints values).
  enum class NoMessage { NotJson, NotAnObject };
  // One received line as the receive thread takes it: the object it carries, or, for a line that carries
  // none, an empty object (it reaches no listener but counts as traffic) with why: the parser's reason as its
  // kind and byte (json::parse_failure, never the text it read), or the kind of value the line holds and its
  // length ("a JSON array of 23 bytes", json::unshown_json).
  struct DecodedLine {
    Json message;
    std::optional<NoMessage> none;
    std::string why;
  };
  static DecodedLine decode_line(std::string_view line);
  // The receive thread's log lines for a received line: "LGXAPI: Rx: ..." (at trace level for samples, debug
  // otherwise), and the warning for a line it could not use (`json`: whether the line was read as a JSON
  // object before it failed). A JSON object is shown as outside text (vlog::outside_text: credentials masked,
  // control characters escaped); any other line only by its kind and length. A mask finds a credential by
  // the name before its value, and a line of another shape may have lost it: the tail of a reply the port
  // opened on in mid-line ("rd":"x"}}}"), a line glued to noise, a list of names and values a script prints
  // (["password","x"]) or a bare string.
  static void log_received(std::string_view line, const DecodedLine& decoded);
  static void log_unusable(std::string_view line, bool json, const char* why);
  // The warning for received lines that carried no message, of one kind: how many since the last such
  // warning, the last of them and why it carries none. Neither is told by its text (as log_received): a line
  // that is no JSON by its length and the parser's reason, one that is JSON but no object by its kind and
  // length. Neither kind is a fault of the link: it goes on.
  static void tell_lines_without_message(NoMessage kind, std::size_t lines, std::string_view last,
                                         std::string_view why);

  // ---- start and stop ----
  void init_api(std::shared_ptr<Comms> comms);
  void shutdown_api();
  void shutdown_comms();

  // ---- state ----
  bool connected() const;
  std::optional<VersionConfig> connected_version() const;
  // The logger connected, with the number of its connection (every detection counts one more, from 1): a
  // configuration read or written on it is of it (LoggerIdentity), whatever serial number it gives. None while
  // no logger is connected.
  std::optional<LoggerIdentity> connected_logger() const;
  // What the connected logger said it holds when its configuration was last read on this link; none
  // before that (and once the link changes).
  std::optional<Capabilities> logger_capabilities() const;
  // The device text (a serial port's path) the search last found the logger on; none before it has. A logger
  // reset into its bootloader brings that up on the same port.
  std::optional<std::string> last_found_device() const;
  std::shared_ptr<Comms> comms() const;
  // The device named for the link (the transport's device when init_api was given it, as --port names one):
  // every search tries it alone, whatever the port list or the last known device say. None: searches use
  // the list.
  std::optional<std::string> named_device() const;
  // Received lines the link's transports dropped because this client fell too far behind, since it was made:
  // a count that only grows, so a recording can tell what the link lost between its start and its stop.
  std::size_t lines_dropped() const;
  LinkSettings* settings() const { return settings_; }
  const LgxApiTimings& timings() const { return timings_; }
  int level_2_retries() const { return shared_->level_2_retries.load(); }
  void set_level_2_retries(int retries) { shared_->level_2_retries = retries; }
  double msg_rx_timeout() const { return shared_->msg_rx_timeout.load(); }
  void set_msg_rx_timeout(double seconds) { shared_->msg_rx_timeout = seconds; }
  bool is_firmware_update_supported() const;
  // Whether a configuration write has been queued whose caller has not yet heard how it ended: its commands
  // wait their turn or are being sent, and the logger may run with settings of it that it has not saved
  // (flashCfg commits them last). Any thread.
  bool config_write_running() const { return writes_running_->load() > 0; }
  // Every write from now on is told to the observer (an empty one: to none). Any thread.
  void set_config_write_observer(ConfigWriteObserver observer);
  bool is_wireless_connection() const;

  ListenerHandle add_disconnect_listener(std::function<void()> func);
  void remove_disconnect_listener(ListenerHandle handle);  // throws std::invalid_argument when unknown
  ListenerHandle add_connect_listener(std::function<void()> func);
  void remove_connect_listener(ListenerHandle handle);  // throws std::invalid_argument when unknown

  ListenerHandle addListener(const std::string& messageName, MessageListener callback);
  void removeListener(const std::string& messageName, ListenerHandle handle);

  // Hooks, posted to the GUI thread; by default they do nothing.
  void set_on_progress(std::function<void(double)> hook);
  void set_on_tx(std::function<void(bool)> hook);
  void set_on_rx(std::function<void(bool)> hook);

  // Device search callbacks (called on the auto-detect thread).
  void set_detect_win_callback(std::function<void(const VersionConfig&)> cb);
  void set_detect_fail_callback(std::function<void()> cb);
  void set_detect_activity_callback(std::function<void(const std::string&)> cb);
  // Why the last search found nothing, as far as the transport could tell: the reasons devices could not
  // be opened ("Port ... is in use by another program"), joined by "; "; empty when none was given or
  // the search found a logger. Read it in the fail callback.
  std::string last_search_failure() const;

  // ---- framing and queuing ----
  void sendCommand(const Json& cmd);
  void sendGet(const std::string& name, std::optional<int> index = std::nullopt);
  void sendSet(const std::string& name, const Json& payload, std::optional<int> index = std::nullopt);
  bool send_api_msg(const Json& msg) override;
  void executeSingle(LgxCmd cmd, WinCallback win_callback, FailCallback fail_callback);
  void _queue_multiple(std::vector<LgxCmd> command_list, std::string root_name, WinCallback win_callback,
                       FailCallback fail_callback);
  void lgxCmdComplete(const Json& msgReply, MessageSource* source);
  void recoverTimeout();
  void notifyProgress(std::size_t count, std::size_t total);

  // ---- device search and link recovery ----
  void run_auto_detect();
  // Whether a device search was asked for and the search thread has not taken the request yet.
  bool auto_detect_pending() const { return auto_detect_requested_.is_set(); }
  void recover_connection();
  void enable_autorecover();
  void disable_autorecover();
  void detect_win(const VersionConfig& version_info);

  // ---- direct operations ----
  void resetDevice(bool bootloader = false, int reset_delay = 0);
  void enable_msc_mode();
  void send_format_sd();
  void resetFactoryDefaults();
  void getAnalogCfg(std::optional<int> channelId = std::nullopt);
  void getTimerCfg(std::optional<int> channelId = std::nullopt);
  void getGpioCfg(std::optional<int> channelId = std::nullopt);
  void getPwmCfg(std::optional<int> channelId = std::nullopt);
  void setAnalogCfg(const Json& analogCfg, int channelId);
  void setImuCfg(const Json& imuCfg, int channelId);
  void setTimerCfg(const Json& timerCfg, int channelId);
  void setGpioCfg(const Json& gpioCfg, int channelId);
  void setPwmCfg(const Json& pwmCfg, int channelId);
  void getLapCfg();
  void getGpsCfg();
  void getCanCfg();
  void getObd2Cfg();
  void get_can_channels_config();
  void getConnectivityCfg();
  void get_wifi_config();
  void get_driver_id_config();
  void get_tpms_config();
  void get_sdlog_control_config();
  void get_camera_control_config();
  void getScript();
  void getTrackDb();
  void getCapabilities();
  void getStatus();
  void setLapCfg(const Json& lapCfg);
  void setGpsCfg(const Json& gpsCfg);
  void setTrackCfg(const Json& trackCfg);
  void setCanCfg(const Json& canCfg);
  void setConnectivityCfg(const Json& connCfg);
  void set_wifi_config(const Json& wifi_config);
  void set_sdlog_control_config(const Json& sdlog_control_config);
  void set_camera_control_config(const Json& camera_control_config);
  void set_driver_id_cfg(const Json& driver_id_cfg);
  void set_tpms_cfg(const Json& tpms_cfg);
  void set_obd2_channel_config(const Json& obd2_channels, int index, const Json& enabled, bool last);
  void set_can_channel_config(const Json& can_channels, int index, const Json& enabled, bool last);
  void setScriptPage(const std::string& scriptPage, int page, int mode);
  void addTrackDb(const Json& trackJson, int index, int mode);
  void sendFlashConfig();
  void sendGetVersion();
  void sendCalibrateImu();
  void send_scan_bluetooth(int timeout);
  void send_get_bluetooth_devices();
  void sendRunScript();
  void start_telemetry(int rate);
  void stop_telemetry();
  // The priority goes out as given: a number from a rule, true or false for a relayed pit-to-car message.
  void send_alertmessage(const Json& id, const std::string& message, const Json& priority, bool forward = false);
  void get_meta();
  void set_active_track(const Json& track);
  void reset_lap_stats();
  void sample(bool include_meta = false);

  // ---- operations with either form: a job when callbacks are given, else a direct write ----
  void getImuCfg(std::optional<int> channelId = std::nullopt, WinCallback success_cb = {}, FailCallback fail_cb = {});
  void getTrackCfg(WinCallback success_cb = {}, FailCallback fail_cb = {});
  void get_status(WinCallback success_cb = {}, FailCallback fail_cb = {});
  void setLogfileLevel(int level, WinCallback winCallback = {}, FailCallback failCallback = {});
  void getLogfile(WinCallback winCallback = {}, FailCallback failCallback = {});

  // ---- queued operations ----
  void getVersion(WinCallback winCallback, FailCallback failCallback);
  void get_capabilities(WinCallback success_cb, FailCallback fail_cb);
  void format_flash_storage(WinCallback win_callback, FailCallback fail_callback);
  void runScript(WinCallback winCallback, FailCallback failCallback);
  void calibrate_imu(WinCallback winCallback, FailCallback failCallback);
  void scan_bluetooth(int timeout, WinCallback win_callback, FailCallback fail_callback);
  void get_bluetooth_devices(WinCallback win_callback, FailCallback fail_callback);

  // ---- whole configuration (lgxapi_config.cpp) ----
  static constexpr std::size_t SCRIPT_PAGE_LENGTH = 256;  // characters of the script per page
  using ConfigCallback = std::function<void(LgxConfig& cfg)>;
  // Reads the capabilities, then every section the logger holds (LgxConfig::logger_holds), into cfg (which
  // must outlive the job); cfg changes only when the whole document loaded, and nothing is stale after. A
  // configuration opened, marked stale or edited while the read ran (its revision moved on) is kept: nothing of
  // the read is taken, and `kept` is called (without it, failCallback hears so). Callbacks run on the GUI thread.
  void getLgxCfg(LgxConfig& cfg, ConfigCallback winCallback, FailCallback failCallback,
                 std::function<void()> kept = {});
  // Writes the stale sections of cfg that the logger holds and commits them to flash; cfg must outlive the
  // job. The write is decided once (LgxConfig::plan_write), its payloads built then, against the connected
  // logger's capabilities (logger_capabilities; not those cfg carries, which a file opened brings from the
  // logger it was saved on): when they are not known, the logger is asked for them first and nothing else is
  // sent before. A stale section the logger has room for, but less than it holds, sends nothing: the failure
  // callback hears each with what to do. Inputs and sections the logger lacks, rules on channels that stay out,
  // or enabled channels of one name, with `offer` given: the offer is put (GUI thread), and its answer
  // writes the configuration (cut to the logger when something stays out) or sends nothing; a write whose
  // every change stays out sends nothing and fails, saying so. Without `offer`, what stays out sends nothing,
  // while channels of one name are written as they are, with one warning in the log naming them.
  // On success cfg takes what was written (LgxConfig::take_written: what was sent, or left out with the user's
  // yes, is no longer stale unless edited meanwhile; a cut write leaves it cut so), then winCallback. A write
  // that fails part-way says what the sections the logger took without saving them hold.
  // Returns whether commands are sent now (the write, or the request for the capabilities); false when refused
  // at once or while the offer waits.
  bool writeLgxCfg(LgxConfig& cfg, WinCallback winCallback = {}, FailCallback failCallback = {},
                   WriteCutCallback offer = {});
  // Loads the read document into cfg (nothing is stale after) and calls winCallback(cfg); a document that
  // fails to load goes to failCallback with the error instead.
  void getLgxCfgCallback(LgxConfig& cfg, const Json& lgxCfgJson, const ConfigCallback& winCallback,
                         const FailCallback& failCallback = {});
  // Paging: append one command per entry (or script page) to a job's list.
  void sequence_write_obd2_channels(const Json& obd2_channels_json_dict, std::vector<LgxCmd>& cmd_sequence);
  void sequence_write_can_channels(const Json& can_channels_json_dict, std::vector<LgxCmd>& cmd_sequence);
  void sequenceWriteScript(const Json& scriptCfg, std::vector<LgxCmd>& cmdSequence);
  void sequenceWriteTrackDb(const Json& tracksDbJson, std::vector<LgxCmd>& cmdSequence);

 private:
  // Values read by several threads and by callbacks that may run after a job ended.
  struct Shared {
    std::atomic<int> level_2_retries{lgxapi::DEFAULT_LEVEL2_RETRIES};
    std::atomic<double> msg_rx_timeout{lgxapi::DEFAULT_MSG_RX_TIMEOUT};
  };
  struct Hooks {
    std::function<void(double)> on_progress;
    std::function<void(bool)> on_tx;
    std::function<void(bool)> on_rx;
  };
  struct DetectCallbacks {
    std::function<void(const VersionConfig&)> win;
    std::function<void()> fail;
    std::function<void(const std::string&)> activity;
  };

  void msg_rx_worker();
  void cmd_sequence_worker();
  void start_auto_detect_worker();
  void auto_detect_worker();
  struct VersionReply;
  void auto_detect();
  std::optional<VersionConfig> try_device(Comms& transport, const std::string& device, VersionReply& reply);
  void wait_for_reply(ThreadEvent& arrived, double timeout);
  // Waits for a reply on the clock of the options (see FrameClock::wait_for).
  bool wait_on_clock(const std::function<bool(double block)>& poll, double seconds);
  void store_last_known_device(const std::string& device);
  void note_device_failure(const std::string& device, const std::string& reason);
  void call_detect_fail();
  void call_detect_activity(const std::string& device);
  void execute_sequence(const CommandSequence& job);
  Json await_reply(const LgxCmd& cmd);
  void set_connected_version(std::optional<VersionConfig> version);
  void pause(double seconds);
  void post_tx();
  void post_rx();
  void queue_single(const std::string& name, LgxCmd::Operation op, WinCallback win, FailCallback fail);
  // The logger's capabilities from its "capabilities" reply (legacy rules by the connected version), kept
  // as logger_capabilities. Throws when they do not read.
  Capabilities take_logger_capabilities(const Json& reply);
  // Takes a read's document into cfg when it is still at the revision the read started at.
  void take_read(LgxConfig& cfg, const Json& doc, std::uint64_t started_at, const std::optional<LoggerIdentity>& from,
                 const ConfigCallback& win, const FailCallback& fail, const std::function<void()>& kept);
  // Plans a write against the logger's capabilities and queues it, refuses it or puts the offer; true when
  // queued. `target` takes what was written on success; `judged` is it as the write was asked for.
  bool judge_write(LgxConfig* target, const std::shared_ptr<const LgxConfig>& judged, const Capabilities& logger,
                   const std::optional<LoggerIdentity>& to, WinCallback win, FailCallback fail, WriteCutCallback offer);
  void queue_write(LgxConfig* target, const std::shared_ptr<const LgxConfig>& judged,
                   const std::shared_ptr<const LgxConfig>& written, WinCallback win, FailCallback fail);
  void join_worker(std::thread& t);

  LinkSettings* settings_;  // may be null: no last known device is read or stored
  LgxApiTimings timings_;
  FrameClock* clock_;  // may be null: real time
  ApiDispatcher& dispatcher_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  // Configuration writes queued whose outcome is not yet delivered; shared with their outcomes, which may
  // outlive the client (Shared may not: a callback tells by it that the client is gone).
  std::shared_ptr<std::atomic<int>> writes_running_ = std::make_shared<std::atomic<int>>(0);

  mutable std::mutex state_mutex_;  // comms_, connected_version_, connections_, logger_capabilities_,
                                    // last_found_device_, hooks_, detect_, write_observer_, last_search_failure_,
                                    // named_device_, lines_dropped_before_
  std::shared_ptr<Comms> comms_;
  std::optional<std::string> named_device_;
  std::size_t lines_dropped_before_ = 0;  // by transports this client held before comms_
  std::optional<VersionConfig> connected_version_;
  std::uint64_t connections_ = 0;  // loggers connected since the client was made: the current one's number
  std::optional<Capabilities> logger_capabilities_;
  std::optional<std::string> last_found_device_;
  Hooks hooks_;
  // Whether a call of on_rx is on its way to the GUI thread (shared with that call).
  std::shared_ptr<std::atomic<bool>> rx_hook_pending_ = std::make_shared<std::atomic<bool>>(false);
  DetectCallbacks detect_;
  ConfigWriteObserver write_observer_;
  std::string last_search_failure_;
  // The search thread's own: the open failures of the current search, and the reason last logged per device.
  std::vector<std::string> search_failures_;
  std::map<std::string, std::string> device_failures_;

  BlockingQueue<CommandSequence> _command_queue;
  BlockingQueue<Json> cmdSequenceQueue;
  std::recursive_mutex sendCommandLock;
  std::recursive_mutex init_lock;
  ThreadEvent running_;
  ThreadEvent stopping_;  // set during shutdown so that pauses end at once
  ThreadEvent auto_detect_requested_;
  ThreadEvent auto_recover_;
  ThreadEvent port_opened_;  // the search opened a port: the receive thread reads at once
  std::atomic<bool> recovering_{false};  // recover_connection is running (on any thread)
  // Messages the receive thread decoded and dispatched: a command that gets no reply while these grow was
  // not lost with the link.
  std::atomic<std::uint64_t> messages_heard_{0};
  std::uint64_t heard_at_last_send_ = 0;  // messages_heard_ at the last send of a command; its thread only

  ListenerList<> _disconnect_listeners{"LGXAPI: disconnect"};
  ListenerList<> _connect_listeners{"LGXAPI: connect"};

  ListenerHandle cmd_complete_id_;
  ListenerHandle vchan_forwarder_id_;
  ClockEventPtr keep_alive_;
  std::thread rx_thread_;
  std::thread cmd_sequence_thread_;
  std::thread auto_detect_thread_;
};

}  // namespace velquist
