// Reading and writing the whole logger configuration as command-sequence jobs: the read asks for the
// capabilities first and then only for the sections the logger has; the write is judged against what the
// logger holds (asking for its capabilities first when they are not known), then sends the stale sections
// in a fixed order, pages long lists and the script, and always ends by committing to flash.
#include "api/lgxapi.h"

#include "config/lgxconfig.h"
#include "config/write_plan.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "util/sync.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

namespace {

using Args = std::vector<Json>;

LgxCmd command(std::string name, LgxCmd::Operation op) {
  LgxCmd cmd;
  cmd.name = std::move(name);
  cmd.cmd = std::move(op);
  return cmd;
}

LgxCmd command(std::string name, LgxCmd::Operation op, Json payload) {
  LgxCmd cmd = command(std::move(name), std::move(op));
  cmd.payload = std::move(payload);
  return cmd;
}

// The read list for a logger with these capabilities, in the order the logger expects: the sections every
// logger holds, then those its capabilities name (LgxConfig::logger_holds, the rule a write follows too).
// Channel sections are asked for whole, so one reply carries every channel.
std::vector<LgxCmd> read_commands(LgxApi& api, const Capabilities& caps) {
  using Get = void (*)(LgxApi&);
  static const std::pair<const char*, Get> reads[] = {
      {"ver", [](LgxApi& a) { a.sendGetVersion(); }},
      {"capabilities", [](LgxApi& a) { a.getCapabilities(); }},
      {"lapCfg", [](LgxApi& a) { a.getLapCfg(); }},
      {"trackCfg", [](LgxApi& a) { a.getTrackCfg(); }},
      {"canCfg", [](LgxApi& a) { a.getCanCfg(); }},
      {"obd2Cfg", [](LgxApi& a) { a.getObd2Cfg(); }},
      {"connCfg", [](LgxApi& a) { a.getConnectivityCfg(); }},
      {"trackDb", [](LgxApi& a) { a.getTrackDb(); }},
      {"gpsCfg", [](LgxApi& a) { a.getGpsCfg(); }},
      {"imuCfg", [](LgxApi& a) { a.getImuCfg(); }},
      {"canChanCfg", [](LgxApi& a) { a.get_can_channels_config(); }},
      {"scriptCfg", [](LgxApi& a) { a.getScript(); }},
      {"analogCfg", [](LgxApi& a) { a.getAnalogCfg(); }},
      {"timerCfg", [](LgxApi& a) { a.getTimerCfg(); }},
      {"gpioCfg", [](LgxApi& a) { a.getGpioCfg(); }},
      {"pwmCfg", [](LgxApi& a) { a.getPwmCfg(); }},
      {"wifiCfg", [](LgxApi& a) { a.get_wifi_config(); }},
      {"driverIdCfg", [](LgxApi& a) { a.get_driver_id_config(); }},
      {"tpmsCfg", [](LgxApi& a) { a.get_tpms_config(); }},
      {"sdLogCtrlCfg", [](LgxApi& a) { a.get_sdlog_control_config(); }},
      {"camCtrlCfg", [](LgxApi& a) { a.get_camera_control_config(); }},
  };
  std::vector<LgxCmd> list;
  for (const auto& [reply, get] : reads) {
    if (!LgxConfig::logger_holds(caps, reply)) continue;
    list.push_back(command(reply, [&api, get = get](const Args&) { get(api); }));
  }
  return list;
}

// One command per stale channel, the channel's own JSON under its index.
template <typename Section>
void add_stale_channels(LgxApi& api, std::vector<LgxCmd>& list, const char* name, const Section& section,
                        void (LgxApi::*set)(const Json&, int)) {
  const std::size_t count = std::min(static_cast<std::size_t>(std::max(section.channelCount, 0)), section.channels.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& channel = section.channels[i];
    if (!channel.stale) continue;
    LgxCmd cmd = command(name, [&api, set](const Args& a) { (api.*set)(a.at(0), a.at(1).get<int>()); },
                         channel.toJson());
    cmd.index = static_cast<int>(i);
    list.push_back(std::move(cmd));
  }
}

bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t character_count(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), starts_character));
}

// Splits UTF-8 text into pieces of at most `length` characters (code points, not bytes).
std::vector<std::string> split_characters(const std::string& text, std::size_t length) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!starts_character(text[i])) continue;
    if (chars == length) {
      pieces.push_back(text.substr(start, i - start));
      start = i;
      chars = 0;
    }
    ++chars;
  }
  if (chars > 0) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

// ---------------------------------------------------------------- reading

void LgxApi::getLgxCfg(LgxConfig& cfg, ConfigCallback winCallback, FailCallback failCallback,
                       std::function<void()> kept) {
  LgxConfig* target = &cfg;
  // What the configuration was when the user asked: a file opened or an edit made before the answer wins.
  const std::uint64_t started_at = cfg.revision();
  // The logger asked: the configuration read is its.
  const std::optional<LoggerIdentity> from = connected_logger();
  std::weak_ptr<Shared> alive = shared_;
  auto on_capabilities = [this, alive, target, started_at, from, winCallback, failCallback, kept](const Json& result) {
    if (!alive.lock()) {
      if (failCallback) failCallback("Connection closed");
      return;
    }
    std::vector<LgxCmd> list;
    try {
      list = read_commands(*this, take_logger_capabilities(result));
    } catch (const std::exception& e) {
      vlog::error("LGXAPI: Cannot read the logger's capabilities: {}", e.what());
      if (failCallback) failCallback(e.what());
      return;
    }
    _queue_multiple(
        std::move(list), LgxConfig::ROOT_KEY,
        [this, alive, target, started_at, from, winCallback, failCallback, kept](const Json& doc) {
          if (!alive.lock()) {
            if (failCallback) failCallback("Connection closed");
            return;
          }
          take_read(*target, doc, started_at, from, winCallback, failCallback, kept);
        },
        failCallback);
  };
  executeSingle(command("capabilities", [this](const Args&) { getCapabilities(); }), std::move(on_capabilities),
                std::move(failCallback));
}

Capabilities LgxApi::take_logger_capabilities(const Json& reply) {
  // Older firmware gets the legacy capabilities, judged by the connected logger's version.
  Capabilities caps;
  const auto version = connected_version();
  auto it = reply.find("capabilities");
  caps.from_json_dict(it != reply.end() ? *it : Json(), version ? &*version : nullptr);
  std::lock_guard lock(state_mutex_);
  logger_capabilities_ = caps;
  return caps;
}

void LgxApi::getLgxCfgCallback(LgxConfig& cfg, const Json& lgxCfgJson, const ConfigCallback& winCallback,
                               const FailCallback& failCallback) {
  take_read(cfg, lgxCfgJson, cfg.revision(), connected_logger(), winCallback, failCallback, {});
}

void LgxApi::take_read(LgxConfig& cfg, const Json& doc, std::uint64_t started_at,
                       const std::optional<LoggerIdentity>& from, const ConfigCallback& win, const FailCallback& fail,
                       const std::function<void()>& kept) {
  bool taken = false;
  try {
    taken = cfg.take_read(doc, started_at, from);
  } catch (const std::exception& e) {
    // The configuration is left as it was; the caller hears why, so it never waits on the read.
    vlog::error("LGXAPI: Could not load the logger's configuration: {}", e.what());
    if (fail) fail(e.what());
    return;
  }
  if (!taken) {
    vlog::warning("LGXAPI: the configuration changed while it was read: it is kept, the read's result dropped");
    if (kept) {
      kept();
    } else if (fail) {
      fail("The configuration changed while it was read, so it was kept: nothing of the logger's was taken.");
    }
    return;
  }
  if (win) win(cfg);
}

// ---------------------------------------------------------------- writing

void LgxApi::sequence_write_obd2_channels(const Json& obd2_channels_json_dict, std::vector<LgxCmd>& cmd_sequence) {
  const Json& section = obd2_channels_json_dict.at(Obd2Config::JSON_KEY);
  const Json enabled = section.value("en", Json(0));
  const Json pids = section.value("pids", Json::array());
  auto op = [this](const Args& a) { set_obd2_channel_config(a.at(0), a.at(1).get<int>(), a.at(2), a.at(3).get<bool>()); };
  const std::size_t n = pids.size();
  for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
    LgxCmd cmd = command("setObd2Cfg", op, n ? Json::array({pids[i]}) : Json::array());
    cmd.index = static_cast<int>(i);
    cmd.option = enabled;
    cmd.last = n == 0 || i + 1 == n;
    cmd_sequence.push_back(std::move(cmd));
  }
}

void LgxApi::sequence_write_can_channels(const Json& can_channels_json_dict, std::vector<LgxCmd>& cmd_sequence) {
  const Json& section = can_channels_json_dict.at(CANChannels::JSON_KEY);
  const Json enabled = section.value("en", Json(0));
  const Json chans = section.value("chans", Json::array());
  auto op = [this](const Args& a) { set_can_channel_config(a.at(0), a.at(1).get<int>(), a.at(2), a.at(3).get<bool>()); };
  const std::size_t n = chans.size();
  for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
    LgxCmd cmd = command("setCanChanCfg", op, n ? Json::array({chans[i]}) : Json::array());
    cmd.index = static_cast<int>(i);
    cmd.option = enabled;
    cmd.last = n == 0 || i + 1 == n;
    cmd_sequence.push_back(std::move(cmd));
  }
}

void LgxApi::sequenceWriteScript(const Json& scriptCfg, std::vector<LgxCmd>& cmdSequence) {
  const std::string text = scriptCfg.at("scriptCfg").at("data").get<std::string>();
  // Full pages while at least a page's worth remains, then a final shorter (possibly empty) page. A full
  // page is marked complete when no text follows it; the short page after it is sent all the same.
  const std::vector<std::string> pieces = split_characters(text, SCRIPT_PAGE_LENGTH);
  std::vector<std::string> pages = pieces;
  if (pieces.empty() || character_count(pieces.back()) == SCRIPT_PAGE_LENGTH) pages.emplace_back();
  auto op = [this](const Args& a) { setScriptPage(a.at(0).get<std::string>(), a.at(1).get<int>(), a.at(2).get<int>()); };
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const bool text_follows = p + 1 < pieces.size();
    LgxCmd cmd = command("setScriptCfg", op, pages[p]);
    cmd.index = static_cast<int>(p);
    cmd.option = text_follows ? lgxapi::SCRIPT_ADD_MODE_IN_PROGRESS : lgxapi::SCRIPT_ADD_MODE_COMPLETE;
    cmdSequence.push_back(std::move(cmd));
  }
}

void LgxApi::sequenceWriteTrackDb(const Json& tracksDbJson, std::vector<LgxCmd>& cmdSequence) {
  const Json tracks = tracksDbJson.at("trackDb").value("tracks", Json::array());
  auto op = [this](const Args& a) { addTrackDb(a.at(0), a.at(1).get<int>(), a.at(2).get<int>()); };
  const std::size_t n = tracks.size();
  for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
    LgxCmd cmd = command("addTrackDb", op, n ? tracks[i] : Json::array());
    cmd.index = static_cast<int>(i);
    cmd.option = (n == 0 || i + 1 == n) ? lgxapi::TRACK_ADD_MODE_COMPLETE : lgxapi::TRACK_ADD_MODE_IN_PROGRESS;
    cmdSequence.push_back(std::move(cmd));
  }
}

bool LgxApi::writeLgxCfg(LgxConfig& cfg, WinCallback winCallback, FailCallback failCallback, WriteCutCallback offer) {
  // The payloads are those of the configuration as it is now, whenever the write is judged.
  LgxConfig* target = &cfg;
  auto judged = std::make_shared<const LgxConfig>(cfg);
  // The logger connected now is the one written to: the configuration is its once the write is done.
  const std::optional<LoggerIdentity> to = connected_logger();
  if (const std::optional<Capabilities> known = logger_capabilities()) {
    return judge_write(target, judged, *known, to, std::move(winCallback), std::move(failCallback), std::move(offer));
  }
  // Not read on this link (a configuration opened from a file, a logger plugged in again): ask the logger
  // what it holds before anything of the write goes to it.
  std::weak_ptr<Shared> alive = shared_;
  auto on_capabilities = [this, alive, target, judged, to, winCallback, failCallback, offer](const Json& result) {
    if (!alive.lock()) {
      if (failCallback) failCallback("Connection closed");
      return;
    }
    Capabilities caps;
    try {
      caps = take_logger_capabilities(result);
    } catch (const std::exception& e) {
      vlog::error("LGXAPI: Cannot read the logger's capabilities: {}", e.what());
      if (failCallback) {
        failCallback(std::string("The logger's capabilities do not read (") + e.what() +
                     "), so it cannot be told what fits.\nNothing was written.");
      }
      return;
    }
    judge_write(target, judged, caps, to, winCallback, failCallback, offer);
  };
  auto on_no_capabilities = [failCallback](const std::string& error) {
    vlog::warning("LGXAPI: configuration not written: the logger's capabilities were not had: {}", error);
    if (failCallback) {
      failCallback("The logger did not say what it holds (" + error +
                   ").\nNothing was written: check the connection to the logger, then write again.");
    }
  };
  executeSingle(command("capabilities", [this](const Args&) { getCapabilities(); }), std::move(on_capabilities),
                std::move(on_no_capabilities));
  return true;
}

bool LgxApi::judge_write(LgxConfig* target, const std::shared_ptr<const LgxConfig>& judged, const Capabilities& logger,
                         const std::optional<LoggerIdentity>& to, WinCallback win, FailCallback fail,
                         WriteCutCallback offer) {
  // Decided once, here: a section the logger has some room for but not enough is refused before anything is
  // sent (the logger would take part of it, or drop what is past its slots, and the commit would make that its
  // configuration); what it lacks at all stays out when the user agrees, with the rules that would point at it.
  const WritePlan plan = judged->plan_write(logger, to);
  const auto refuse = [&](const std::string& text) {
    // The sentences name channels, which come from the logger or a file.
    vlog::warning("LGXAPI: configuration not written: {}", vlog::outside_text(text));
    if (fail) post_to_gui([fail = std::move(fail), text] { fail(text); });
    return false;
  };
  if (plan.refused || (plan.cuts() && !offer)) return refuse(plan.refusal_text());
  // Only the commit would go while the user expects the changes to: that is no write.
  if (plan.cuts() && !plan.written.stale()) return refuse(plan.nothing_fits_text());
  auto written = std::make_shared<const LgxConfig>(plan.written);
  if (plan.cuts() || (!plan.twins.empty() && offer)) {
    vlog::info("LGXAPI: asking before the write: {} left out, {} switched off, {} names shared", plan.left_out.size(),
               plan.switched_off.size(), plan.twins.size());
    std::weak_ptr<Shared> alive = shared_;
    auto answer = [this, alive, target, judged, written, logger, to, win, fail](bool write) {
      if (!write || !alive.lock()) return;
      // The logger judged is the one written to: a link changed meanwhile is told, not written blindly.
      const std::optional<Capabilities> now = logger_capabilities();
      const std::optional<LoggerIdentity> connected = connected_logger();
      if (!now || now->to_json_dict() != logger.to_json_dict() || (to && (!connected || connected->link != to->link))) {
        if (fail) fail("The logger changed while you were asked.\nNothing was written: write again.");
        return;
      }
      queue_write(target, judged, written, win, fail);
    };
    WriteCutOffer o{plan.left_out, plan.switched_off, plan.twins, logger, plan.offer_text()};
    post_to_gui([offer = std::move(offer), o = std::move(o), answer] { offer(o, answer); });
    return false;
  }
  if (!plan.twins.empty()) {
    std::string said;
    for (const auto& sentence : plan.twins) said += (said.empty() ? "" : " ") + sentence;
    vlog::warning("LGXAPI: configuration written with channels of one name: {}", vlog::outside_text(said));
  }
  queue_write(target, judged, written, std::move(win), std::move(fail));
  return true;
}

void LgxApi::queue_write(LgxConfig* target, const std::shared_ptr<const LgxConfig>& judged,
                         const std::shared_ptr<const LgxConfig>& written, WinCallback winCallback,
                         FailCallback failCallback) {
  const LgxConfig& cfg = *written;
  std::vector<LgxCmd> list;
  std::vector<std::string> sections;  // the document key of each command's section; empty for the commit
  const auto of = [&](const char* key) { sections.resize(list.size(), key); };
  auto add = [&](const char* name, void (LgxApi::*set)(const Json&), Json payload) {
    list.push_back(command(name, [this, set](const Args& a) { (this->*set)(a.at(0)); }, std::move(payload)));
  };

  if (cfg.connectivityConfig.stale) add("setConnCfg", &LgxApi::setConnectivityCfg, cfg.connectivityConfig.toJson());
  of("connCfg");
  if (cfg.gpsConfig.stale()) add("setGpsCfg", &LgxApi::setGpsCfg, cfg.gpsConfig.toJson());
  of("gpsCfg");
  if (cfg.lapConfig.stale()) {
    // Older loggers know only the base channels; the extended ones go in a command of their own.
    add("setLapCfg", &LgxApi::setLapCfg, cfg.lapConfig.base_channels_to_json());
    add("setLapCfg", &LgxApi::setLapCfg, cfg.lapConfig.extended_channels_to_json());
  }
  of("lapCfg");
  add_stale_channels(*this, list, "setImuCfg", cfg.imuConfig, &LgxApi::setImuCfg);
  of("imuCfg");
  add_stale_channels(*this, list, "setAnalogCfg", cfg.analogConfig, &LgxApi::setAnalogCfg);
  of("analogCfg");
  add_stale_channels(*this, list, "setTimerCfg", cfg.timerConfig, &LgxApi::setTimerCfg);
  of("timerCfg");
  add_stale_channels(*this, list, "setGpioCfg", cfg.gpioConfig, &LgxApi::setGpioCfg);
  of("gpioCfg");
  add_stale_channels(*this, list, "setPwmCfg", cfg.pwmConfig, &LgxApi::setPwmCfg);
  of("pwmCfg");
  if (cfg.canConfig.stale()) add("setCanCfg", &LgxApi::setCanCfg, cfg.canConfig.toJson());
  of("canCfg");
  if (cfg.obd2Config.stale()) sequence_write_obd2_channels(cfg.obd2Config.toJson(), list);
  of("obd2Cfg");
  if (cfg.driver_id_config.stale()) add("setDriverIdCfg", &LgxApi::set_driver_id_cfg, cfg.driver_id_config.to_json());
  of("driverIdCfg");
  if (cfg.tpms_config.stale()) add("setTpmsCfg", &LgxApi::set_tpms_cfg, cfg.tpms_config.to_json());
  of("tpmsCfg");
  if (cfg.can_channels.stale()) sequence_write_can_channels(cfg.can_channels.to_json_dict(), list);
  of("canChanCfg");
  if (cfg.trackConfig.stale) add("setTrackCfg", &LgxApi::setTrackCfg, cfg.trackConfig.toJson());
  of("trackCfg");
  if (cfg.scriptConfig.stale) sequenceWriteScript(cfg.scriptConfig.toJson(), list);
  of("scriptCfg");
  if (cfg.trackDb.stale) sequenceWriteTrackDb(cfg.trackDb.toJson(), list);
  of("trackDb");
  if (cfg.wifi_config.stale) add("setWifiCfg", &LgxApi::set_wifi_config, cfg.wifi_config.to_json());
  of("wifiCfg");
  if (cfg.sd_logging_control_config.stale) {
    add("setSdLogCtrlCfg", &LgxApi::set_sdlog_control_config, cfg.sd_logging_control_config.to_json_dict());
  }
  of("sdLogCtrlCfg");
  if (cfg.camera_control_config.stale) {
    add("setCamCtrlCfg", &LgxApi::set_camera_control_config, cfg.camera_control_config.to_json_dict());
  }
  of("camCtrlCfg");
  // Always last: nothing written takes effect after a restart until it is committed to flash.
  list.push_back(command("flashCfg", [this](const Args&) { sendFlashConfig(); }));
  sections.emplace_back();

  // How far the sequence got: each command is sent only once the one before it was answered.
  auto reached = std::make_shared<std::atomic<std::size_t>>(0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i].cmd = [op = std::move(list[i].cmd), reached, n = i + 1](const Args& a) {
      if (reached->load() < n) reached->store(n);
      op(a);
    };
  }
  // The write runs until its caller has heard how it ended: both outcomes hold this, and the last copy goes
  // with the outcome delivered (or with the job, should it never run).
  struct WriteRunning {
    std::shared_ptr<std::atomic<int>> count;
    explicit WriteRunning(std::shared_ptr<std::atomic<int>> c) : count(std::move(c)) { ++*count; }
    ~WriteRunning() { --*count; }
    WriteRunning(const WriteRunning&) = delete;
    WriteRunning& operator=(const WriteRunning&) = delete;
  };
  auto running = std::make_shared<const WriteRunning>(writes_running_);
  // Told before the first command goes: a write cut short at any point after it is known of.
  ConfigWriteObserver observer;
  {
    std::lock_guard lock(state_mutex_);
    observer = write_observer_;
  }
  const std::optional<VersionConfig> to = connected_version();
  std::shared_future<void> noted;
  if (to && observer.sending) {
    std::vector<std::string> keys;
    for (const std::string& key : sections) {
      if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    noted = observer.sending(*to, keys);
  }
  // The outcome reaches the GUI thread later: a client gone by then took its configuration with it.
  std::weak_ptr<Shared> alive = shared_;
  auto win = [alive, target, judged, written, running, to, saved = std::move(observer.saved),
              winCallback = std::move(winCallback)](const Json& result) {
    if (!alive.lock()) return;
    if (to && saved) saved(*to);
    if (target) target->take_written(*judged, *written);
    if (winCallback) winCallback(result);
  };
  auto fail = [sections = std::move(sections), reached, running,
               failCallback = std::move(failCallback)](const std::string& error) {
    if (!failCallback) return;
    // The commands answered before the one that failed changed the logger's running configuration; without
    // the commit they do not survive its restart.
    const std::size_t answered = reached->load() > 0 ? reached->load() - 1 : 0;
    const std::vector<std::string> took(sections.begin(), sections.begin() + static_cast<std::ptrdiff_t>(answered));
    const std::string unsaved = LgxConfig::unsaved_write_text(took);
    failCallback(unsaved.empty() ? error : error + "\n" + unsaved);
  };
  CommandSequence job;
  job.command_list = std::move(list);
  job.rootName = "setLgxCfg";
  job.winCallback = std::move(win);
  job.failCallback = std::move(fail);
  // The note is kept off the caller's thread; the first command waits for it here.
  if (noted.valid()) {
    job.before_first = [noted] {
      if (noted.wait_for(to_duration(lgxapi::WRITE_NOTE_WAIT)) != std::future_status::ready) {
        vlog::warning("LGXAPI: the note of the write is not kept after {} s; writing without it", lgxapi::WRITE_NOTE_WAIT);
      }
    };
  }
  _command_queue.put(std::move(job));
}

}  // namespace velquist
