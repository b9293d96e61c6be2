#pragma once
// A scriptable fake logger that speaks the JSON line protocol: commands arrive as JSON objects ended
// by CR, replies leave as one JSON object per line ended by CR LF. The core (FakeLogger) only turns
// received bytes into replies, so any front-end can serve it; FakeLoggerPty serves it on a
// pseudo-terminal whose slave path stands in for a USB serial port.
#include "support/due_queue.h"
#include "util/json.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velquist::test {

// Bytes the fake sends (terminator included) and how long after the command that caused them.
struct FakeOutput {
  std::string bytes;
  double delay = 0;  // seconds
};

// What a pseudo-terminal front end serves: it hands over every byte it receives and asks regularly
// for output that has fallen due.
class PtyByteHandler {
 public:
  virtual ~PtyByteHandler() = default;
  virtual std::vector<FakeOutput> feed(std::string_view bytes) = 0;
  virtual std::vector<FakeOutput> due(std::chrono::steady_clock::time_point now) {
    (void)now;
    return {};
  }
};

class FakeLogger : public PtyByteHandler {
 public:
  // Answers one received command object (its first key names it) with any number of outputs.
  using Handler = std::function<std::vector<FakeOutput>(const Json& command)>;

  // One reply line: the object in compact JSON ended by CR LF.
  static FakeOutput line(const Json& reply, double delay = 0);
  // Arbitrary bytes, sent exactly as given (malformed JSON, bytes that are not UTF-8, partial lines).
  static FakeOutput raw(std::string bytes, double delay = 0);

  // Not a logger command: tests send it to learn that everything before it has gone both ways (see
  // LiveLink::sync). The fake records it and, unless silent, echoes it whatever its script.
  static constexpr const char* TEST_MARKER = "testMarker";

  // A plausible logger: an LGX_R3 at 2.10.2 that answers getVer, getCapabilities and getStatus,
  // getBtDevices with an empty device list and getLogfile with an empty log, and acknowledges set
  // commands, scanBt and runScript with {"<command>":1}.
  static FakeLogger with_default_script();
  static Json default_version();
  static Json default_capabilities();
  static Json default_status();

  // The capabilities of a logger of firmware 2.10 or later with the rich logger's inputs and outputs and a GPS,
  // and nothing optional: no Wi-Fi, driver identification, tyre pressure, automatic logging or camera control,
  // no CAN channel slots, no script or track store (its configuration read asks for no more than the seven
  // sections every logger holds, the GPS and the inputs).
  static Json minimal_capabilities();
  // A logger serving these configuration sections under minimal_capabilities(), which does not know the
  // commands of the sections it lacks: it never answers their get and set commands.
  static FakeLogger with_minimal_capabilities(Json sections);

  // A logger that serves a whole configuration. `sections` maps the reply names of the configuration
  // ("ver", "capabilities", "lapCfg", "gpsCfg", ...) to what the logger sends under them; each get
  // command of a section present answers with it (a channel section asked with an index answers with
  // that channel only). Everything else is the default script: set commands, "addTrackDb" and
  // "flashCfg" are acknowledged with {"<command>":1} unless refused.
  static FakeLogger with_configuration(const Json& sections);
  // The get command of each configuration section and the reply it answers with.
  static const std::vector<std::pair<std::string, std::string>>& CONFIG_GET_COMMANDS();

  // The default logger with live data: it answers getMeta with its channel list, a poll {"s":0} (or
  // {"s":{"meta":1}}) with one sample, and {"setTelemetry":{"rate":n}} by streaming n samples a second
  // (0 stops). Without `telemstream` its capabilities lack that flag and it never streams on command.
  static FakeLogger with_live_data(bool telemstream = true);
  // Interval, Utc, Latitude, Longitude, GPSQual, Speed, RPM in the logger's metadata form.
  static Json default_channels();
  // The default channels followed by the lap channels CurrentLap, LapCount and LapTime.
  static Json lap_channels();
  // The live-data logger serving lap_channels(); its samples carry every channel (values in channel order).
  static FakeLogger with_lap_data();
  // The live-data logger of a car driving TimedDrive{}'s laps from the line of its first lap, sampled 50
  // times a second (every sample carries every channel): the lap channels plus WaterTemp, OilPress,
  // ElapsedTime and Distance, speed and revs rising along the straights and falling into the corners.
  static FakeLogger with_driving_data();
  // with_driving_data serving the minimal configuration with "telemstream" and a status of not logging:
  // a car on track as the application meets it, streaming without recording.
  static FakeLogger on_track();
  // A car on lap 1 at the speed the test sets (and changes while it runs): the lap channels streamed, the
  // minimal configuration with "telemstream", not logging.
  static FakeLogger on_lap_one_at(std::shared_ptr<std::atomic<double>> speed);
  // The values of with_driving_data's sample number `tick`, in its channel order.
  static std::vector<double> driving_values(long long tick);

  // A drive on a circuit as the logger's lap timer reports it: CurrentLap is the lap in progress, LapCount
  // the laps finished, LapTime the last finished lap's time (0 until one is finished) and ElapsedTime the
  // time since the line of the lap in progress (both in minutes), Distance the lap's. The bus's best lap
  // and the delta to it are taken from LapTime, so they change as laps finish. It sends no PredTime, as a
  // logger without predictive timing. Its clock runs at DRIVE_TICKS_PER_SECOND: sample number k (1, 2, ...)
  // is taken (k - 1) / 50 s into the drive, whatever rate the logger streams at.
  static constexpr int DRIVE_TICKS_PER_SECOND = 50;
  struct TimedDrive {
    // The laps' times in seconds, driven in order from the first lap's line; after the last they repeat.
    // By default laps of about a minute and a half, each a little different: a best lap, and laps behind it.
    std::vector<double> lap_seconds{91.37, 89.62, 90.18, 88.94, 90.75};
    // The number of the first lap; the laps before it were finished before the drive (LapCount counts them).
    long long first_lap = 1;
    // How far into the first lap the drive begins, in seconds (a logger already on track).
    double start_into_lap = 0;
    // LapTime until the first lap is finished, in seconds (0: no lap finished yet).
    double previous_lap_seconds = 0;
    // Rates (per second) of channels that differ from with_driving_data's channel list ("CurrentLap": 1).
    std::map<std::string, int> rates;
  };
  // The driving-data logger's channels and values, on that drive; every channel is sampled at its own rate
  // (see sample_at_channel_rates).
  static FakeLogger with_driving_data(const TimedDrive& drive);
  // That drive's values of sample number `tick`, in with_driving_data's channel order.
  static std::vector<double> driving_values(const TimedDrive& drive, long long tick);
  // The default status with the logging status given (0 not logging, 1 logging) and the default GPS fix.
  static Json logging_status(int status);
  // A fixture of tests/fixtures/<relative path>, parsed.
  static Json fixture(const std::string& relative_path);

  FakeLogger() = default;
  FakeLogger(const FakeLogger& other);
  FakeLogger& operator=(const FakeLogger&) = delete;

  // ---- script ----
  void reply(const std::string& command, Json reply, double delay = 0);
  void reply_with(const std::string& command, Handler handler);
  void forget(const std::string& command);  // the command gets no answer (unless the fallback has one)
  // Answers commands that have no entry of their own; none by default.
  void set_fallback(Handler handler);
  // A silent logger answers nothing at all, whatever its script says.
  void set_silent(bool silent);
  bool is_silent() const;
  // Serves these configuration sections (see with_configuration); sections absent are left as scripted.
  void serve_configuration(const Json& sections);
  // The command is received and recorded but never acknowledged.
  void refuse(const std::string& command);
  // Another logger takes this one's place behind the same port (a USB port keeps its name while the device
  // behind it changes): from now on it answers as `other` does, with its script, channels and samples. It
  // starts afresh (as restart) and has received nothing yet.
  void become(const FakeLogger& other);

  // ---- line handling ----
  // Takes received bytes and returns the outputs for every whole command line among them.
  std::vector<FakeOutput> feed(std::string_view bytes) override;
  // The outputs for one command line (without its CR); white space around it is ignored.
  std::vector<FakeOutput> handle_line(const std::string& line);

  // ---- live data ----
  void set_channels(Json records);  // the channel list (an array of metadata records)
  // The channel list changes while the logger runs (a reconfiguration, channels renamed or moved): from the
  // next sample on it samples these channels with these values, and that sample carries the new list, as a
  // sample does when the logger sends its metadata with it.
  void change_channels(Json records, std::vector<double> values);
  Json channels() const;
  // The values of every sample: the first values.size() channels are present, the rest absent.
  void set_sample_values(std::vector<double> values);
  // Values that change from sample to sample: called with the sample's tick (1, 2, ...) under the
  // logger's lock; its result stands in for the fixed values.
  void set_sample_source(std::function<std::vector<double>(long long tick)> source);
  // Each channel is sampled at its own rate, the `sr` of its record: a sample carries a channel only when
  // the channel's rate falls due on it (and the first sample carries every channel), so a slower channel's
  // value changes only at its own sample times while the bus keeps its last value. Samples are taken
  // `ticks_per_second` a second of the logger's clock (sample k at (k - 1) / ticks_per_second s), whatever
  // rate they are streamed or polled at. 0 (the default): every sample carries every channel.
  void sample_at_channel_rates(int ticks_per_second);
  // The object answered under "status" to getStatus (a status fixture, for instance).
  void set_status(Json status);
  // A logger that keeps a text in another form than the one given: every `from` in what it sends (replies,
  // channel lists, samples) goes out as the bytes `to` ("Oil Press" as "\xD6l Press", a name kept in
  // Latin-1; or as "\\ud800l Press", a name its JSON writer escapes as half a character).
  void send_text_as(std::string from, std::string to);
  // Streams samples at the rate (per second; 0 stops), as after setTelemetry or on a link where the
  // logger streams by itself.
  void stream(int rate);
  // A link that hiccups: the streamed samples are held back `held` seconds out of every `cycle` (counted from
  // the stream's start) and then go out at once, as a Wi-Fi or USB link that stalls and catches up delivers
  // them. 0 (the default): nothing is held.
  void hold_stream(double held, double cycle);
  int stream_rate() const;
  int samples_sent() const;  // polled and streamed samples
  // The logger starts again, as after a reset or a power cycle: its clock and lap timer from the first
  // sample (tick 1 again), not streaming until asked; its script and channels stay.
  void restart();
  // One sample message as the logger sends it (with its channel list when asked).
  FakeOutput next_sample(bool with_meta = false);
  // The streamed samples due by `now`; a front-end calls it regularly.
  std::vector<FakeOutput> due(std::chrono::steady_clock::time_point now) override;

  // ---- what was received ----
  std::string received_bytes() const;         // every byte, pokes included
  std::vector<std::string> received_lines() const;  // each CR-ended line exactly as received, CR included
  std::vector<std::string> received_names() const;  // the first key of each command object received
  std::vector<Json> received_commands() const;       // each command object received, in order
  int count(const std::string& name) const;
  void clear_received();

 private:
  // What the logger says and how (its script, channels, samples and streaming), taken from another one,
  // whose lock the caller holds (and its own, once it is shared).
  void take_behaviour(const FakeLogger& other);
  // A command's answer: outputs, or a handler of the script to run once the lock is let go.
  struct Answer {
    std::vector<FakeOutput> outputs;
    Handler handler;
  };
  // Records a received command and chooses its answer in one step (with mutex_ held): a test that sees
  // the command counted and then changes the script does not change that command's answer.
  Answer take_locked(const Json& command);
  static std::vector<FakeOutput> run(const Answer& answer, const Json& command);
  mutable std::mutex mutex_;
  std::map<std::string, Handler> script_;
  Handler fallback_;
  bool silent_ = false;
  std::string pending_;  // bytes of a line not yet ended by CR
  std::string received_bytes_;
  std::vector<std::string> received_lines_;
  std::vector<std::string> received_names_;
  std::vector<Json> received_commands_;


  FakeOutput sample_locked(bool with_meta);
  // The outputs with every text of send_text_as in the form the logger sends it.
  std::vector<FakeOutput> as_sent(std::vector<FakeOutput> outputs) const;
  std::vector<std::pair<std::string, std::string>> sent_as_;
  void stream_locked(int rate);

  bool live_ = false;
  bool telemstream_ = true;
  Json channels_ = Json::array();
  bool channels_changed_ = false;  // the next sample carries the channel list
  std::vector<double> sample_values_;
  std::function<std::vector<double>(long long)> sample_source_;
  long long tick_ = 0;
  int sample_clock_ = 0;  // ticks a second of the logger's clock when channels keep their own rates
  int samples_sent_ = 0;
  int stream_rate_ = 0;
  std::chrono::steady_clock::time_point next_stream_due_{};
  std::chrono::steady_clock::time_point stream_start_{};
  double stream_held_ = 0;   // s held back of every stream_cycle_
  double stream_cycle_ = 0;
};

// A pseudo-terminal whose slave path stands in for a USB serial port, served by a byte handler on a
// thread of its own: received bytes go to the handler, its outputs are written when due, in order.
class PtyFrontEnd {
 public:
  // The handler must outlive the front end.
  explicit PtyFrontEnd(PtyByteHandler& handler);
  ~PtyFrontEnd();
  PtyFrontEnd(const PtyFrontEnd&) = delete;
  PtyFrontEnd& operator=(const PtyFrontEnd&) = delete;

  // The slave side: what the application opens as its serial port. It is a link of this fake's own to
  // the pseudo-terminal, removed on hang-up: a client that keeps reopening a lost port never reaches the
  // terminal the system gives the next fake (of this or another test process) under the same number. It
  // names the terminal through this process's descriptor of it, so a link that outlives its fake (a process
  // killed before it could remove it) names nothing.
  const std::string& path() const { return path_; }
  // Sends the bytes exactly, on demand.
  void send_raw(std::string bytes, double delay = 0);
  // The pseudo-terminal is closed and the port hangs up.
  void hang_up();
  bool hung_up() const;

 private:
  void enqueue(std::vector<FakeOutput> outputs);
  void run();

  void remove_link();

  PtyByteHandler& handler_;
  std::string path_;
  std::string link_dir_;
  int master_ = -1;
  int slave_ = -1;  // held open so the master never sees the port vanish while the client reopens it
  mutable std::mutex mutex_;
  DueQueue pending_;  // in order of sending; later outputs never overtake earlier due ones
  bool stop_ = false;
  bool hung_up_ = false;
  std::thread thread_;
};

class FakeLoggerPty {
 public:
  explicit FakeLoggerPty(FakeLogger logger = FakeLogger());
  FakeLoggerPty(const FakeLoggerPty&) = delete;
  FakeLoggerPty& operator=(const FakeLoggerPty&) = delete;

  // The slave side: what the application opens as its serial port.
  const std::string& path() const { return pty_.path(); }
  FakeLogger& logger() { return logger_; }

  // Sends the text followed by CR LF, or the bytes exactly, on demand.
  void send_line(const std::string& text, double delay = 0);
  void send_raw(std::string bytes, double delay = 0);
  // Unplugs the logger: the pseudo-terminal is closed and the port hangs up.
  void hang_up() { pty_.hang_up(); }
  bool hung_up() const { return pty_.hung_up(); }

 private:
  FakeLogger logger_;
  PtyFrontEnd pty_;  // after the logger: it stops serving before the logger goes
};

}  // namespace velquist::test
