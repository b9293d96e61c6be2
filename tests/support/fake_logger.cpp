/*
 * Plays a data logger that takes JSON commands over a pseudo-terminal. The PtyFrontEnd thread
 * reads what the program sends, gives it to the handler's feed, asks due for stream samples and
 * writes the queued output when its time comes. FakeLogger records a command under its mutex,
 * picks the answer from the script, the live data or the fallback, and runs handlers after
 * unlocking, so that they may call the logger again. Methods ending in _locked, and
 * take_behaviour, need the caller to hold the mutex. The factories build on one another, later
 * replies replacing earlier ones for the same command.
 */
#include "support/fake_logger.h"
#include "support/test_paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace velquist::test {

namespace {

std::string trim(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = s.size();
  while (b < e && sp(s[b])) ++b;
  while (e > b && sp(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

Json obj(const std::string& key, Json value) {
  Json o = Json::object();
  o[key] = std::move(value);
  return o;
}

}  // namespace

// ---------------------------------------------------------------- FakeLogger

FakeOutput FakeLogger::line(const Json& reply, double delay) { return {reply.dump() + "\r\n", delay}; }

FakeOutput FakeLogger::raw(std::string bytes, double delay) { return {std::move(bytes), delay}; }

Json FakeLogger::default_version() {
  return Json::parse(
      R"({"name":"LGX_R3","fname":"Velquist/Pro R3","serial":"18204","major":2,"minor":10,"bugfix":2,"git_info":"2.10.2-0-g4c1d2e7"})");
}

Json FakeLogger::default_capabilities() {
  return Json::parse(R"({
    "channels":{"analog":8,"imu":6,"gpio":3,"timer":3,"pwm":3,"can":2,"canChan":100},
    "sampleRates":{"sensor":1000,"gps":50},
    "db":{"tracks":240,"script":10240},
    "flags":["bt","cell","usb","gps","telemstream","sd","can_term"]})");
}

Json FakeLogger::default_status() {
  return Json::parse(R"({
    "system":{"ver_major":2,"ver_minor":10,"ver_bugfix":2,"serial":"18204","uptime":183420},
    "GPS":{"init":1,"qual":2,"lat":47.2195,"lon":14.7641,"sats":11,"DOP":0.9},
    "cell":{"init":4,"IMEI":"356938035643809","sig_str":21,"number":""},
    "bt":{"init":1},
    "imu":{"init":1},
    "logging":{"status":0,"dur":0},
    "telemetry":{"status":0,"dur":0},
    "track":{"status":0,"trackId":0,"inLap":0,"armed":0}})");
}

FakeLogger FakeLogger::with_default_script() {
  FakeLogger f;
  f.reply("getVer", obj("ver", default_version()));
  f.reply("getCapabilities", obj("capabilities", default_capabilities()));
  f.reply("getStatus", obj("status", default_status()));
  // Scripted because its reply has another key than the command; the fallback would answer with
  // "setLogfileLevel".
  f.reply("setLogfileLevel", obj("logfileLevel", 1));
  // A Bluetooth scan that heard nothing, and an empty log; tests script their own.
  f.reply("getBtDevices", obj("btDevices", Json::array()));
  f.reply("getLogfile", obj("logfile", ""));
  // Acknowledges commands that have no script entry: setLapCfg gets {"setLapCfg":1}, while an
  // unscripted getLapCfg gets no answer and leaves the caller to its timeout.
  f.set_fallback([](const Json& command) -> std::vector<FakeOutput> {
    const std::string name = command.begin().key();
    static const char* const acked[] = {"flashCfg", "addTrackDb", "calImu", "runScript", "formatSd", "scanBt"};
    bool ack = name.rfind("set", 0) == 0 ||
               std::any_of(std::begin(acked), std::end(acked), [&](const char* n) { return name == n; });
    if (!ack) return {};
    return {line(obj(name, 1))};
  });
  return f;
}

// Pairs a get command with the key its reply carries. serve_configuration looks up sections by
// that second name, so a command missing here can't be served from a configuration.
const std::vector<std::pair<std::string, std::string>>& FakeLogger::CONFIG_GET_COMMANDS() {
  static const std::vector<std::pair<std::string, std::string>> commands = {
      {"getVer", "ver"},
      {"getCapabilities", "capabilities"},
      {"getLapCfg", "lapCfg"},
      {"getTrackCfg", "trackCfg"},
      {"getCanCfg", "canCfg"},
      {"getObd2Cfg", "obd2Cfg"},
      {"getConnCfg", "connCfg"},
      {"getTrackDb", "trackDb"},
      {"getGpsCfg", "gpsCfg"},
      {"getImuCfg", "imuCfg"},
      {"getCanChanCfg", "canChanCfg"},
      {"getScriptCfg", "scriptCfg"},
      {"getAnalogCfg", "analogCfg"},
      {"getTimerCfg", "timerCfg"},
      {"getGpioCfg", "gpioCfg"},
      {"getPwmCfg", "pwmCfg"},
      {"getWifiCfg", "wifiCfg"},
      {"getDriverIdCfg", "driverIdCfg"},
      {"getTpmsCfg", "tpmsCfg"},
      {"getSdLogCtrlCfg", "sdLogCtrlCfg"},
      {"getCamCtrlCfg", "camCtrlCfg"},
  };
  return commands;
}

FakeLogger FakeLogger::with_configuration(const Json& sections) {
  FakeLogger f = with_default_script();
  f.serve_configuration(sections);
  return f;
}

Json FakeLogger::minimal_capabilities() {
  return Json::parse(R"({
    "channels":{"analog":8,"imu":6,"gpio":3,"pwm":4,"can":2,"timer":3,"canChan":0},
    "db":{"tracks":0,"script":0},
    "sampleRates":{"sensor":1000,"gps":10},
    "flags":["bt","usb","gps"]})");
}

// The capabilities given in sections are overwritten, but a given version is kept. The refusals
// come last so that they also replace replies that sections brought in for those commands.
FakeLogger FakeLogger::with_minimal_capabilities(Json sections) {
  sections["capabilities"] = minimal_capabilities();
  if (!sections.contains("ver")) sections["ver"] = default_version();
  FakeLogger f = with_configuration(sections);
  for (const char* command :
       {"getWifiCfg", "setWifiCfg", "getDriverIdCfg", "setDriverIdCfg", "getTpmsCfg", "setTpmsCfg", "getSdLogCtrlCfg",
        "setSdLogCtrlCfg", "getCamCtrlCfg", "setCamCtrlCfg", "getCanChanCfg", "setCanChanCfg", "getScriptCfg",
        "setScriptCfg", "getTrackDb", "addTrackDb"}) {
    f.refuse(command);
  }
  return f;
}

void FakeLogger::serve_configuration(const Json& sections) {
  for (const auto& [get, name] : CONFIG_GET_COMMANDS()) {
    auto it = sections.find(name);
    if (it == sections.end()) continue;
    // The handler outlives this call, so it holds its own copies of the name and the section.
    reply_with(get, [name = name, section = *it](const Json& command) {
      const Json& index = command.begin().value();
      // A string argument selects one entry: with a section {"a":1,"b":2}, asking for "b" returns
      // only {"b":2} under the section's name. An unknown entry or another kind of argument
      // returns the whole section.
      if (index.is_string() && section.is_object() && section.contains(index.get<std::string>())) {
        return std::vector<FakeOutput>{line(obj(name, obj(index.get<std::string>(), section.at(index.get<std::string>()))))};
      }
      return std::vector<FakeOutput>{line(obj(name, section))};
    });
  }
}

// Installs a handler with no output instead of erasing the entry, since an erased set command
// would fall through to the fallback and be acknowledged.
void FakeLogger::refuse(const std::string& command) {
  reply_with(command, [](const Json&) { return std::vector<FakeOutput>{}; });
}


// Sample values are matched to these records by position, so the value lists in with_live_data,
// with_lap_data and driving_values rely on this order.
Json FakeLogger::default_channels() {
  return Json::parse(R"([
    {"nm":"Interval","ut":"ms","min":0,"max":0,"prec":0,"sr":50,"type":4},
    {"nm":"Utc","ut":"ms","min":0,"max":0,"prec":0,"sr":50,"type":6},
    {"nm":"Latitude","ut":"Degrees","min":-180,"max":180,"prec":6,"sr":10,"type":7},
    {"nm":"Longitude","ut":"Degrees","min":-180,"max":180,"prec":6,"sr":10,"type":7},
    {"nm":"GPSQual","ut":"","min":0,"max":5,"prec":0,"sr":10,"type":7},
    {"nm":"Speed","ut":"km/h","min":0,"max":300,"prec":1,"sr":10,"type":7},
    {"nm":"RPM","ut":"","min":0,"max":10000,"prec":0,"sr":50,"type":1}])");
}

Json FakeLogger::lap_channels() {
  Json channels = default_channels();
  channels.push_back(Json::parse(R"({"nm":"CurrentLap","ut":"","min":0,"max":100,"prec":0,"sr":10,"type":5})"));
  channels.push_back(Json::parse(R"({"nm":"LapCount","ut":"","min":0,"max":100,"prec":0,"sr":10,"type":5})"));
  channels.push_back(Json::parse(R"({"nm":"LapTime","ut":"min","min":0,"max":10,"prec":4,"sr":10,"type":5})"));
  return channels;
}

FakeLogger FakeLogger::with_lap_data() {
  FakeLogger f = with_live_data();
  f.set_channels(lap_channels());
  // Ten values for ten channels: the seven default ones, then CurrentLap, LapCount and LapTime.
  f.set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200, 0, 0, 0});
  return f;
}

FakeLogger FakeLogger::with_driving_data() {
  FakeLogger f = with_live_data();
  Json channels = lap_channels();
  channels.push_back(Json::parse(R"({"nm":"WaterTemp","ut":"C","min":0,"max":150,"prec":1,"sr":10,"type":1})"));
  channels.push_back(Json::parse(R"({"nm":"OilPress","ut":"psi","min":0,"max":100,"prec":1,"sr":10,"type":1})"));
  channels.push_back(Json::parse(R"({"nm":"ElapsedTime","ut":"min","min":0,"max":0,"prec":4,"sr":50,"type":5})"));
  channels.push_back(Json::parse(R"({"nm":"Distance","ut":"km","min":0,"max":0,"prec":3,"sr":10,"type":5})"));
  f.set_channels(channels);
  // A sample source takes precedence over the fixed values that with_live_data set. It must return
  // its values in the order of the fourteen channels built above.
  f.set_sample_source([](long long tick) { return driving_values(tick); });
  return f;
}

FakeLogger FakeLogger::on_track() {
  FakeLogger f = with_driving_data();
  Json sections = fixture("config/lgxcfg_minimal.logger.json");
  sections["capabilities"]["flags"] = Json::array({"telemstream"});
  // Replaces the getCapabilities reply from with_live_data, which is why the flags are set in the
  // sections beforehand.
  f.serve_configuration(sections);
  f.set_status(logging_status(0));
  return f;
}

FakeLogger FakeLogger::on_lap_one_at(std::shared_ptr<std::atomic<double>> speed) {
  FakeLogger f = with_live_data();
  Json sections = fixture("config/lgxcfg_minimal.logger.json");
  sections["capabilities"]["flags"] = Json::array({"telemstream"});  // it streams when asked
  f.serve_configuration(sections);
  f.set_channels(lap_channels());
  // The speed is loaded for each sample, so a test can change it while the stream runs. The
  // captured shared pointer keeps it alive, and copies of this logger follow the same value.
  f.set_sample_source([speed](long long tick) {
    return std::vector<double>{1000.0 + 100.0 * double(tick), 1717171717000.0 + 100.0 * double(tick), 47.2195, 14.7641, 2,
                               speed->load(), 4200, 1, 0, 0};
  });
  f.set_status(logging_status(0));
  return f;
}

std::vector<double> FakeLogger::driving_values(long long tick) { return driving_values(TimedDrive{}, tick); }

FakeLogger FakeLogger::with_driving_data(const TimedDrive& drive) {
  FakeLogger f = with_driving_data();
  Json channels = f.channels();
  for (Json& channel : channels) {
    // Only channels named in the drive's rates change; the others keep their own rate.
    if (const auto it = drive.rates.find(channel["nm"].get<std::string>()); it != drive.rates.end()) {
      channel["sr"] = it->second;
    }
  }
  f.set_channels(channels);
  f.set_sample_source([drive](long long tick) { return driving_values(drive, tick); });
  // From here on a channel slower than the tick rate is left out of the samples between its due
  // times.
  f.sample_at_channel_rates(DRIVE_TICKS_PER_SECOND);
  return f;
}

std::vector<double> FakeLogger::driving_values(const TimedDrive& drive, long long tick) {
  // Ticks count from 1, so the first sample stands at time zero of the drive.
  const double millis = static_cast<double>(tick - 1) * 1000.0 / DRIVE_TICKS_PER_SECOND;
  // Seconds since the first lap's line; the lap in progress and when it began.
  double t = drive.start_into_lap + millis / 1000.0;
  long long lap = 0;
  double lap_start = 0;
  const std::size_t n = drive.lap_seconds.size();
  // Walks through the laps, reusing the list when it runs out. With laps of 60 and 70 s and t =
  // 135, it stops at lap 2, begun at 130 and again 60 s long. Lap times must be above zero, or
  // lap_start would not advance. An empty list leaves one endless lap.
  while (n > 0 && t >= lap_start + drive.lap_seconds[static_cast<std::size_t>(lap) % n]) {
    lap_start += drive.lap_seconds[static_cast<std::size_t>(lap) % n];
    ++lap;
  }
  const double lap_length = n > 0 ? drive.lap_seconds[static_cast<std::size_t>(lap) % n] : 90.0;
  // Lap 0 has no predecessor in the list, so its previous time comes from the drive. This also
  // keeps an empty list away from the modulo, since lap then stays 0.
  const double last_lap = lap == 0 ? drive.previous_lap_seconds : drive.lap_seconds[static_cast<std::size_t>(lap - 1) % n];
  const double elapsed = t - lap_start;
  // The phase makes one full turn a lap, so the position closes its loop and speed and RPM meet
  // their starting values again at the line.
  const double phase = elapsed / lap_length * 2 * M_PI;
  // Three slow and seven fast waves a lap around 140 km/h; the result stays between 65 and 215.
  const double speed = 140 + 60 * std::sin(3 * phase) + 15 * std::sin(7 * phase);
  const double rpm = 4000 + 3500 * (0.5 + 0.5 * std::sin(9 * phase));
  const double number = static_cast<double>(drive.first_lap + lap);
  // Interval, Utc, Latitude, Longitude, GPSQual, Speed, RPM, CurrentLap, LapCount, LapTime, WaterTemp, OilPress,
  // ElapsedTime, Distance (the lap's, in km).
  return {1000 + millis, 1717171717000 + millis, 47.2195 + 0.004 * std::sin(phase), 14.7641 + 0.006 * std::cos(phase), 2,
          std::round(speed * 10) / 10, std::round(rpm), number, number - 1, last_lap / 60.0,
          std::round((88 + 4 * std::sin(t / 30)) * 10) / 10, std::round((55 + 10 * std::sin(3 * phase)) * 10) / 10,
          elapsed / 60.0, elapsed * 140 / 3600.0};
}

Json FakeLogger::logging_status(int status) {
  Json s = default_status();
  s["logging"]["status"] = status;
  return s;
}

Json FakeLogger::fixture(const std::string& relative_path) {
  return Json::parse(read_fixture(relative_path));
}

FakeLogger FakeLogger::with_live_data(bool telemstream) {
  FakeLogger f = with_default_script();
  Json caps = default_capabilities();
  // Without telemstream the flag disappears from the capabilities and setTelemetry reaches the
  // fallback, which acknowledges it but starts no stream. Samples can still be asked for one by
  // one with "s".
  if (!telemstream) {
    Json flags = Json::array();
    for (const auto& flag : caps["flags"]) {
      if (flag != "telemstream") flags.push_back(flag);
    }
    caps["flags"] = flags;
  }
  f.reply("getCapabilities", obj("capabilities", caps));
  f.set_channels(default_channels());
  f.set_sample_values({1000, 1717171717000, 47.2195, 14.7641, 2, 88.5, 4200});
  f.live_ = true;
  f.telemstream_ = telemstream;
  return f;
}

// Copies how the other logger behaves, not what it went through: the received commands, the tick
// count and a running stream are left behind. The mutex can't be copied, so each copy has its own.
FakeLogger::FakeLogger(const FakeLogger& other) : PtyByteHandler() {
  std::lock_guard lock(other.mutex_);
  take_behaviour(other);
}

// A new field that shapes the answers must be added here, or copies and become would lose it. The
// caller holds the other logger's mutex.
void FakeLogger::take_behaviour(const FakeLogger& other) {
  script_ = other.script_;
  fallback_ = other.fallback_;
  silent_ = other.silent_;
  channels_ = other.channels_;
  channels_changed_ = other.channels_changed_;
  sample_values_ = other.sample_values_;
  sample_source_ = other.sample_source_;
  sample_clock_ = other.sample_clock_;
  live_ = other.live_;
  telemstream_ = other.telemstream_;
  stream_held_ = other.stream_held_;
  stream_cycle_ = other.stream_cycle_;
  sent_as_ = other.sent_as_;
}

void FakeLogger::reply(const std::string& command, Json reply, double delay) {
  reply_with(command, [reply = std::move(reply), delay](const Json&) { return std::vector<FakeOutput>{line(reply, delay)}; });
}

void FakeLogger::reply_with(const std::string& command, Handler handler) {
  std::lock_guard lock(mutex_);
  script_[command] = std::move(handler);
}

// The command then falls through to the live data or the fallback; to keep it unanswered, use
// refuse.
void FakeLogger::forget(const std::string& command) {
  std::lock_guard lock(mutex_);
  script_.erase(command);
}

void FakeLogger::set_fallback(Handler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

// A silent logger still records commands. Its stream pauses without moving the next due time, so
// the samples missed meanwhile follow together once it speaks again.
void FakeLogger::set_silent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

bool FakeLogger::is_silent() const {
  std::lock_guard lock(mutex_);
  return silent_;
}

namespace {
// The command a received line holds (a one-key JSON object), if any.
std::optional<Json> parse_command(const std::string& raw_line) {
  const std::string text = trim(raw_line);
  if (text.empty()) return std::nullopt;
  // Parsing without exceptions turns a malformed line into a discarded value, which is then
  // ignored.
  Json command = Json::parse(text, nullptr, false);
  // An empty object is turned away too, because callers read the name from its first key.
  if (command.is_discarded() || !command.is_object() || command.empty()) return std::nullopt;
  return command;
}
}  // namespace

std::vector<FakeOutput> FakeLogger::feed(std::string_view bytes) {
  std::vector<std::pair<Json, Answer>> commands;
  {
    // A line and the command it holds are recorded together, so a test that sees the line sees its name.
    std::lock_guard lock(mutex_);
    received_bytes_.append(bytes);
    for (char c : bytes) {
      pending_ += c;
      // A carriage return ends a line. If a line feed follows, it becomes the first character of
      // the next recorded line and is trimmed before parsing. An unfinished line waits in pending_
      // for the next call.
      if (c == '\r') {
        received_lines_.push_back(pending_);
        if (auto command = parse_command(pending_.substr(0, pending_.size() - 1))) {
          Answer answer = take_locked(*command);
          commands.emplace_back(std::move(*command), std::move(answer));
        }
        pending_.clear();
      }
    }
  }
  std::vector<FakeOutput> out;
  // The answers hold copies of their handlers, so a handler may change the script, even its own
  // entry, while it runs.
  for (const auto& [command, answer] : commands) {
    auto replies = run(answer, command);
    out.insert(out.end(), replies.begin(), replies.end());
  }
  return as_sent(std::move(out));
}

// Records the command and its name, but not the raw line or its bytes, unlike feed.
std::vector<FakeOutput> FakeLogger::handle_line(const std::string& raw_line) {
  auto command = parse_command(raw_line);
  if (!command) return {};
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    answer = take_locked(*command);
  }
  return as_sent(run(answer, *command));
}

void FakeLogger::send_text_as(std::string from, std::string to) {
  std::lock_guard lock(mutex_);
  sent_as_.emplace_back(std::move(from), std::move(to));
}

std::vector<FakeOutput> FakeLogger::as_sent(std::vector<FakeOutput> outputs) const {
  std::vector<std::pair<std::string, std::string>> forms;
  {
    std::lock_guard lock(mutex_);
    forms = sent_as_;
  }
  for (auto& output : outputs) {
    // The pairs apply in the order they were added, so a later one also sees the text an earlier
    // one put in.
    for (const auto& [from, to] : forms) {
      if (from.empty()) continue;
      // The search goes on behind the inserted text. Replacing "a" with "aa" would otherwise find
      // its own result without end.
      for (std::size_t at = output.bytes.find(from); at != std::string::npos; at = output.bytes.find(from, at + to.size())) {
        output.bytes.replace(at, from.size(), to);
      }
    }
  }
  return outputs;
}

std::vector<FakeOutput> FakeLogger::run(const Answer& answer, const Json& command) {
  return answer.handler ? answer.handler(command) : answer.outputs;
}

// Recording comes first, so a silent logger still shows what it was sent. After that the order
// decides: the test marker, the script, the live data, then the fallback. A scripted "s" or
// getMeta therefore overrides the live one.
FakeLogger::Answer FakeLogger::take_locked(const Json& command) {
  const std::string name = command.begin().key();
  received_names_.push_back(name);
  received_commands_.push_back(command);
  if (silent_) return {};
  if (name == TEST_MARKER) return {{line(command)}, {}};  // echoed whatever the script
  if (auto it = script_.find(name); it != script_.end()) return {{}, it->second};
  if (live_ && name == "getMeta") return {{line(obj("meta", channels_))}, {}};
  if (live_ && name == "s") {
    const Json& arg = command.begin().value();
    return {{sample_locked(arg.is_object() && arg.value("meta", 0) != 0)}, {}};
  }
  if (live_ && telemstream_ && name == "setTelemetry") {
    const Json& arg = command.begin().value();
    // A missing or non-numeric rate counts as 0, which stops the stream.
    int rate = arg.is_object() && arg.contains("rate") && arg["rate"].is_number() ? arg["rate"].get<int>() : 0;
    stream_locked(rate);
    return {{line(obj("setTelemetry", 1))}, {}};
  }
  return {{}, fallback_};
}

// ---------------------------------------------------------------- live data

void FakeLogger::set_channels(Json records) {
  std::lock_guard lock(mutex_);
  channels_ = std::move(records);
}

void FakeLogger::change_channels(Json records, std::vector<double> values) {
  std::lock_guard lock(mutex_);
  channels_ = std::move(records);
  sample_values_ = std::move(values);
  // The old source would otherwise win over the new values and deliver them in the old channel
  // order. All of this happens under one lock, so no sample mixes the two sets.
  sample_source_ = nullptr;
  // Makes the next sample carry the channel list even when it wasn't asked for.
  channels_changed_ = true;
}

Json FakeLogger::channels() const {
  std::lock_guard lock(mutex_);
  return channels_;
}

void FakeLogger::set_sample_values(std::vector<double> values) {
  std::lock_guard lock(mutex_);
  sample_values_ = std::move(values);
}

void FakeLogger::set_sample_source(std::function<std::vector<double>(long long tick)> source) {
  std::lock_guard lock(mutex_);
  sample_source_ = std::move(source);
}

void FakeLogger::sample_at_channel_rates(int ticks_per_second) {
  std::lock_guard lock(mutex_);
  // Zero, also used for negative input, puts all channels into each sample.
  sample_clock_ = std::max(ticks_per_second, 0);
}

void FakeLogger::set_status(Json status) { reply("getStatus", obj("status", std::move(status))); }

void FakeLogger::stream(int rate) {
  std::lock_guard lock(mutex_);
  stream_locked(rate);
}

// A new rate makes the first sample due at once and restarts the hold cycle; a rate of 0 or less
// stops the stream.
void FakeLogger::stream_locked(int rate) {
  stream_rate_ = std::max(rate, 0);
  next_stream_due_ = std::chrono::steady_clock::now();
  stream_start_ = next_stream_due_;
}

// Holds back the stream for the first part of each cycle: with held 0.5 and cycle 2, nothing goes
// out for half a second, then the overdue samples come in a burst. Both must be above zero to take
// effect.
void FakeLogger::hold_stream(double held, double cycle) {
  std::lock_guard lock(mutex_);
  stream_held_ = held;
  stream_cycle_ = cycle;
}

int FakeLogger::stream_rate() const {
  std::lock_guard lock(mutex_);
  return stream_rate_;
}

void FakeLogger::become(const FakeLogger& other) {
  // Locking the same mutex twice below would be undefined.
  if (&other == this) return;
  // Takes both mutexes without risk of deadlock if two loggers become each other at the same time.
  std::scoped_lock lock(mutex_, other.mutex_);
  take_behaviour(other);
  received_bytes_.clear();
  received_lines_.clear();
  received_names_.clear();
  received_commands_.clear();
  pending_.clear();
  tick_ = 0;
  samples_sent_ = 0;
  stream_locked(0);
}

// Stops the stream and starts the ticks over, but keeps the script, the received commands and the
// count of samples sent.
void FakeLogger::restart() {
  std::lock_guard lock(mutex_);
  tick_ = 0;
  stream_locked(0);
}

int FakeLogger::samples_sent() const {
  std::lock_guard lock(mutex_);
  return samples_sent_;
}

FakeOutput FakeLogger::next_sample(bool with_meta) {
  std::lock_guard lock(mutex_);
  return sample_locked(with_meta);
}

FakeOutput FakeLogger::sample_locked(bool with_meta) {
  // Values of the present channels in channel order, then the presence words.
  const std::size_t n = channels_.is_array() ? channels_.size() : 0;
  // One presence word covers 32 channels: 32 channels need one, 33 need two. No channels still
  // give one word, and the first case keeps n - 1 from wrapping around at zero.
  const std::size_t words = n <= 32 ? 1 : (n - 1) / 32 + 1;
  std::vector<std::uint32_t> presence(words, 0);
  Json data = Json::array();
  const long long tick = tick_ + 1;
  const std::vector<double> values = sample_source_ ? sample_source_(tick) : sample_values_;
  // Whether channel k's own rate falls due on this tick: its sample times are the multiples of 1 / rate,
  // each taken at the first tick from it on.
  auto due = [&](std::size_t k) {
    // The first tick carries all channels, so a reader starts with a complete set.
    if (sample_clock_ <= 0 || tick <= 1) return true;
    const Json& record = channels_[k];
    if (!record.is_object()) return true;
    const auto sr = record.find("sr");
    if (sr == record.end() || !sr->is_number()) return true;
    const long long rate = sr->get<long long>();
    if (rate <= 0 || rate >= sample_clock_) return true;
    // Compares how many sample times have passed by this tick and by the one before. At 50 ticks
    // per second, a 10 Hz channel is due on ticks 1, 6 and 11, and a 20 Hz channel on 1, 4, 6, 9
    // and 11.
    return (tick - 1) * rate / sample_clock_ != (tick - 2) * rate / sample_clock_;
  };
  for (std::size_t k = 0; k < values.size() && k < n; ++k) {
    if (!due(k)) continue;
    double v = values[k];
    // tick_ still holds the previous count here, so a fixed 1000 goes out as 1000, then 1001.
    if (k == 0 && !sample_source_) v += static_cast<double>(tick_);  // the interval channel counts up
    // Whole numbers are written as integers, 88 rather than 88.0. The limit lies below 2 to the
    // power of 53, where the conversion is still exact.
    if (v == std::floor(v) && std::abs(v) < 9e15) {
      data.push_back(static_cast<long long>(v));
    } else {
      data.push_back(v);
    }
    // Bit k % 32 of word k / 32 marks channel k: channels 0 and 5 alone give 33, and channel 33
    // sets bit 1 of the second word. Skipped channels leave no gap in the data, so a reader needs
    // these bits to assign the values.
    presence[k / 32] |= 1u << (k % 32);
  }
  for (auto w : presence) data.push_back(w);
  Json body = Json::object();
  tick_ = tick;
  body["t"] = tick_;
  if (with_meta || channels_changed_) body["meta"] = channels_;
  channels_changed_ = false;
  body["d"] = std::move(data);
  ++samples_sent_;
  return line(obj("s", std::move(body)));
}

std::vector<FakeOutput> FakeLogger::due(std::chrono::steady_clock::time_point now) {
  std::vector<FakeOutput> out;
  {
    std::lock_guard lock(mutex_);
    if (stream_rate_ <= 0 || silent_) return out;
    if (stream_held_ > 0 && stream_cycle_ > 0) {
      const double since_start = std::chrono::duration<double>(now - stream_start_).count();
      if (std::fmod(since_start, stream_cycle_) < stream_held_) return out;  // due samples wait for the release
    }
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / stream_rate_));
    // Moves on by whole periods instead of from now, so a late pass catches up and the rate
    // doesn't drift. At 50 Hz, a pass 45 ms after the start sends the samples due at 0, 20 and 40
    // ms.
    while (next_stream_due_ <= now) {
      out.push_back(sample_locked(false));
      next_stream_due_ += period;
    }
  }
  return as_sent(std::move(out));
}

std::string FakeLogger::received_bytes() const {
  std::lock_guard lock(mutex_);
  return received_bytes_;
}

std::vector<std::string> FakeLogger::received_lines() const {
  std::lock_guard lock(mutex_);
  return received_lines_;
}

std::vector<Json> FakeLogger::received_commands() const {
  std::lock_guard lock(mutex_);
  return received_commands_;
}

std::vector<std::string> FakeLogger::received_names() const {
  std::lock_guard lock(mutex_);
  return received_names_;
}

int FakeLogger::count(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(received_names_.begin(), received_names_.end(), name));
}

// Also drops a half-received line, so the rest of it would be read as a line of its own. The tick
// and sample counts stay.
void FakeLogger::clear_received() {
  std::lock_guard lock(mutex_);
  received_bytes_.clear();
  received_lines_.clear();
  received_names_.clear();
  received_commands_.clear();
  pending_.clear();
}

// ---------------------------------------------------------------- PtyFrontEnd

PtyFrontEnd::PtyFrontEnd(PtyByteHandler& handler) : handler_(handler) {
  // Raw mode keeps the terminal from echoing the logger's output back to it or translating line
  // ends.
  termios tio{};
  ::cfmakeraw(&tio);
  // The slave end stays open here as well, so the master doesn't report a hang-up while no program
  // has the terminal open.
  if (::openpty(&master_, &slave_, nullptr, &tio, nullptr) != 0) throw std::runtime_error("openpty failed");
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/velquist-pty-XXXXXX";
  if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  link_dir_ = dir;
  path_ = link_dir_ + "/ttyFAKE";
  // The link names this process's own descriptor of the terminal, not the terminal's number: the system
  // gives a number to the next pseudo-terminal as soon as it is free, so a link left by a fake that did not
  // end in order (killed, crashed) would lead a program still reopening it to another test's fake.
  const std::string terminal = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(slave_);
  if (::symlink(terminal.c_str(), path_.c_str()) != 0) throw std::runtime_error("symlink to the pseudo-terminal failed");
  // Started last, when the descriptors and the link that it and its users need are in place.
  thread_ = std::thread([this] { run(); });
}

PtyFrontEnd::~PtyFrontEnd() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Joined without holding the mutex, which the thread needs to see the stop flag, and before the
  // descriptors it polls are closed. After hang_up the steps here find nothing left to do.
  if (thread_.joinable()) thread_.join();
  remove_link();
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

// The link goes first, since rmdir removes only an empty directory. Clearing the name makes a
// second call do nothing.
void PtyFrontEnd::remove_link() {
  if (link_dir_.empty()) return;
  ::unlink(path_.c_str());
  ::rmdir(link_dir_.c_str());
  link_dir_.clear();
}

void PtyFrontEnd::send_raw(std::string bytes, double delay) { enqueue({FakeOutput{std::move(bytes), delay}}); }

void PtyFrontEnd::enqueue(std::vector<FakeOutput> outputs) {
  std::lock_guard lock(mutex_);
  for (auto& o : outputs) pending_.schedule(std::move(o.bytes), o.delay);
}

// Ends the connection as an unplugged device would: the thread is stopped first, then both ends
// are closed. The -1 values keep the destructor from closing descriptors that may by then belong
// to something else.
void PtyFrontEnd::hang_up() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    hung_up_ = true;
  }
  if (thread_.joinable()) thread_.join();
  remove_link();
  ::close(master_);
  ::close(slave_);
  master_ = slave_ = -1;
}

bool PtyFrontEnd::hung_up() const {
  std::lock_guard lock(mutex_);
  return hung_up_;
}

void PtyFrontEnd::run() {
  char buf[1024];
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd pfd{master_, POLLIN, 0};
    // Waits at most 2 ms, so the stop flag, stream samples and delayed output are looked at even
    // when the program sends nothing.
    int r = ::poll(&pfd, 1, 2);
    if (r > 0 && (pfd.revents & POLLIN)) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      // The handler runs without this object's mutex, as enqueue takes it to store the replies.
      if (n > 0) enqueue(handler_.feed(std::string_view(buf, static_cast<std::size_t>(n))));
    }
    enqueue(handler_.due(std::chrono::steady_clock::now()));
    // Write what is due, in order; a full port keeps the rest for the next pass.
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    // Only the front entry is looked at, so one that isn't due yet holds back those behind it.
    while (!pending_.empty() && pending_.front().due <= now) {
      auto& p = pending_.front();
      ssize_t w = ::write(master_, p.bytes.data(), p.bytes.size());
      if (w < 0) break;
      // After a partial write the rest stays at the front, so that no other output gets between
      // the two halves.
      p.bytes.erase(0, static_cast<std::size_t>(w));
      if (!p.bytes.empty()) break;
      pending_.pop_front();
    }
  }
}

// ---------------------------------------------------------------- FakeLoggerPty

FakeLoggerPty::FakeLoggerPty(FakeLogger logger) : logger_(logger), pty_(logger_) {}

// Goes straight to the terminal queue, past the script and the replacements of send_text_as.
void FakeLoggerPty::send_line(const std::string& text, double delay) { send_raw(text + "\r\n", delay); }

void FakeLoggerPty::send_raw(std::string bytes, double delay) { pty_.send_raw(std::move(bytes), delay); }

}  // namespace velquist::test
