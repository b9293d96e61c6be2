// Reading and writing the whole logger configuration as command-sequence jobs: the read asks for the
// capabilities first and then only for the sections the logger has; the write is judged against what the
// logger holds (asking for its capabilities first when they are not known), then sends the stale sections
// in a fixed order, pages long lists and the script, and always ends by committing to flash.
#include "api/lgxapi.h"

#include "config/lgxconfig.h"
#include "util/gui_thread.h"
#include "util/log.h"

#include <algorithm>
#include <memory>
#include <string>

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

// The read list for a logger with these capabilities, in the order the logger expects.
std::vector<LgxCmd> read_commands(LgxApi& api, const Capabilities& caps) {
  std::vector<LgxCmd> list;
  auto add = [&](const char* reply, void (LgxApi::*get)()) {
    list.push_back(command(reply, [&api, get](const Args&) { (api.*get)(); }));
  };
  add("ver", &LgxApi::sendGetVersion);
  add("capabilities", &LgxApi::getCapabilities);
  add("lapCfg", &LgxApi::getLapCfg);
  list.push_back(command("trackCfg", [&api](const Args&) { api.getTrackCfg(); }));
  add("canCfg", &LgxApi::getCanCfg);
  add("obd2Cfg", &LgxApi::getObd2Cfg);
  add("connCfg", &LgxApi::getConnectivityCfg);
  // Channel sections are asked for whole, so one reply carries every channel.
  if (caps.storage.tracks > 0) add("trackDb", &LgxApi::getTrackDb);
  if (caps.has_gps()) add("gpsCfg", &LgxApi::getGpsCfg);
  if (caps.has_imu()) list.push_back(command("imuCfg", [&api](const Args&) { api.getImuCfg(); }));
  if (caps.has_can_channel()) add("canChanCfg", &LgxApi::get_can_channels_config);
  if (caps.has_script()) add("scriptCfg", &LgxApi::getScript);
  if (caps.has_analog()) list.push_back(command("analogCfg", [&api](const Args&) { api.getAnalogCfg(); }));
  if (caps.has_timer()) list.push_back(command("timerCfg", [&api](const Args&) { api.getTimerCfg(); }));
  if (caps.has_gpio()) list.push_back(command("gpioCfg", [&api](const Args&) { api.getGpioCfg(); }));
  if (caps.has_pwm()) list.push_back(command("pwmCfg", [&api](const Args&) { api.getPwmCfg(); }));
  if (caps.has_wifi()) add("wifiCfg", &LgxApi::get_wifi_config);
  if (caps.has_driverid()) add("driverIdCfg", &LgxApi::get_driver_id_config);
  if (caps.has_tpms()) add("tpmsCfg", &LgxApi::get_tpms_config);
  if (caps.has_sd_logging()) add("sdLogCtrlCfg", &LgxApi::get_sdlog_control_config);
  if (caps.has_camera_control()) add("camCtrlCfg", &LgxApi::get_camera_control_config);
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

void LgxApi::getLgxCfg(LgxConfig& cfg, ConfigCallback winCallback, FailCallback failCallback) {
  LgxConfig* target = &cfg;
  std::weak_ptr<Shared> alive = shared_;
  auto on_capabilities = [this, alive, target, winCallback, failCallback](const Json& result) {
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
        [this, alive, target, winCallback, failCallback](const Json& doc) {
          if (!alive.lock()) {
            if (failCallback) failCallback("Connection closed");
            return;
          }
          getLgxCfgCallback(*target, doc, winCallback, failCallback);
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
  try {
    cfg.fromJson(lgxCfgJson);
  } catch (const std::exception& e) {
    // The configuration is left as it was; the caller hears why, so it never waits on the read.
    vlog::error("LGXAPI: Could not load the logger's configuration: {}", e.what());
    if (failCallback) failCallback(e.what());
    return;
  }
  if (winCallback) winCallback(cfg);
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

bool LgxApi::writeLgxCfg(const LgxConfig& cfg, WinCallback winCallback, FailCallback failCallback,
                         WriteCutCallback offer) {
  // The payloads are those of the configuration as it is now, whenever the write is judged.
  auto snapshot = std::make_shared<const LgxConfig>(cfg);
  if (const std::optional<Capabilities> known = logger_capabilities()) {
    return judge_write(snapshot, *known, std::move(winCallback), std::move(failCallback), std::move(offer));
  }
  // Not read on this link (a configuration opened from a file, a logger plugged in again): ask the logger
  // what it holds before anything of the write goes to it.
  std::weak_ptr<Shared> alive = shared_;
  auto on_capabilities = [this, alive, snapshot, winCallback, failCallback, offer](const Json& result) {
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
    judge_write(snapshot, caps, winCallback, failCallback, offer);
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

bool LgxApi::judge_write(const std::shared_ptr<const LgxConfig>& cfg, const Capabilities& logger, WinCallback win,
                         FailCallback fail, WriteCutCallback offer) {
  // A section the logger cannot hold is refused before anything is sent: the logger would take part of it,
  // or drop what is past its slots, and the commit would make that its configuration. Inputs it does not
  // have are no tab's to remove: those it may leave out, when the user agrees.
  std::vector<std::string> sentences;
  std::vector<std::string> left_out;
  bool removable = false;
  for (const WriteOverrun& overrun : cfg->write_limit_overruns(logger)) {
    sentences.push_back(overrun.text);
    if (overrun.left_out.empty()) {
      removable = true;
    } else {
      left_out.push_back(overrun.left_out);
    }
  }
  if (removable || (!left_out.empty() && !offer)) {
    std::string text;
    for (const auto& sentence : sentences) text += sentence + "\n";
    text += "Nothing was written.";
    vlog::warning("LGXAPI: configuration not written: {}", text);
    if (fail) post_to_gui([fail = std::move(fail), text] { fail(text); });
    return false;
  }
  // Channels a recording keeps one of are still a configuration the logger takes (a logger's own, a file's, a
  // preset's may hold them): told, never refused.
  std::vector<std::string> twins = cfg->channel_name_twins(logger);
  if (!left_out.empty() || (!twins.empty() && offer)) {
    vlog::info("LGXAPI: asking before the write: {} left out, {} names shared", left_out.size(), twins.size());
    std::weak_ptr<Shared> alive = shared_;
    const bool cut = !left_out.empty();
    auto answer = [this, alive, cfg, logger, cut, win, fail](bool write) {
      if (!write || !alive.lock()) return;
      // The logger judged is the one written to: a link changed meanwhile is told, not written blindly.
      const std::optional<Capabilities> now = logger_capabilities();
      if (!now || now->to_json_dict() != logger.to_json_dict()) {
        if (fail) fail("The logger changed while you were asked.\nNothing was written: write again.");
        return;
      }
      if (!cut) {
        queue_write(*cfg, win, fail);
        return;
      }
      LgxConfig written = *cfg;
      written.cut_inputs_to(logger.channels);
      queue_write(written, win, fail);
    };
    post_to_gui([offer = std::move(offer), o = WriteCutOffer{std::move(left_out), std::move(twins), logger}, answer] {
      offer(o, answer);
    });
    return false;
  }
  if (!twins.empty()) {
    std::string said;
    for (const auto& sentence : twins) said += (said.empty() ? "" : " ") + sentence;
    vlog::warning("LGXAPI: configuration written with channels of one name: {}", said);
  }
  queue_write(*cfg, std::move(win), std::move(fail));
  return true;
}

void LgxApi::queue_write(const LgxConfig& cfg, WinCallback winCallback, FailCallback failCallback) {
  std::vector<LgxCmd> list;
  auto add = [&](const char* name, void (LgxApi::*set)(const Json&), Json payload) {
    list.push_back(command(name, [this, set](const Args& a) { (this->*set)(a.at(0)); }, std::move(payload)));
  };

  if (cfg.connectivityConfig.stale) add("setConnCfg", &LgxApi::setConnectivityCfg, cfg.connectivityConfig.toJson());
  if (cfg.gpsConfig.stale()) add("setGpsCfg", &LgxApi::setGpsCfg, cfg.gpsConfig.toJson());
  if (cfg.lapConfig.stale()) {
    // Older loggers know only the base channels; the extended ones go in a command of their own.
    add("setLapCfg", &LgxApi::setLapCfg, cfg.lapConfig.base_channels_to_json());
    add("setLapCfg", &LgxApi::setLapCfg, cfg.lapConfig.extended_channels_to_json());
  }
  add_stale_channels(*this, list, "setImuCfg", cfg.imuConfig, &LgxApi::setImuCfg);
  add_stale_channels(*this, list, "setAnalogCfg", cfg.analogConfig, &LgxApi::setAnalogCfg);
  add_stale_channels(*this, list, "setTimerCfg", cfg.timerConfig, &LgxApi::setTimerCfg);
  add_stale_channels(*this, list, "setGpioCfg", cfg.gpioConfig, &LgxApi::setGpioCfg);
  add_stale_channels(*this, list, "setPwmCfg", cfg.pwmConfig, &LgxApi::setPwmCfg);
  if (cfg.canConfig.stale()) add("setCanCfg", &LgxApi::setCanCfg, cfg.canConfig.toJson());
  if (cfg.obd2Config.stale()) sequence_write_obd2_channels(cfg.obd2Config.toJson(), list);
  if (cfg.driver_id_config.stale()) add("setDriverIdCfg", &LgxApi::set_driver_id_cfg, cfg.driver_id_config.to_json());
  if (cfg.tpms_config.stale()) add("setTpmsCfg", &LgxApi::set_tpms_cfg, cfg.tpms_config.to_json());
  if (cfg.can_channels.stale()) sequence_write_can_channels(cfg.can_channels.to_json_dict(), list);
  if (cfg.trackConfig.stale) add("setTrackCfg", &LgxApi::setTrackCfg, cfg.trackConfig.toJson());
  if (cfg.scriptConfig.stale) sequenceWriteScript(cfg.scriptConfig.toJson(), list);
  if (cfg.trackDb.stale) sequenceWriteTrackDb(cfg.trackDb.toJson(), list);
  if (cfg.wifi_config.stale) add("setWifiCfg", &LgxApi::set_wifi_config, cfg.wifi_config.to_json());
  if (cfg.sd_logging_control_config.stale) {
    add("setSdLogCtrlCfg", &LgxApi::set_sdlog_control_config, cfg.sd_logging_control_config.to_json_dict());
  }
  if (cfg.camera_control_config.stale) {
    add("setCamCtrlCfg", &LgxApi::set_camera_control_config, cfg.camera_control_config.to_json_dict());
  }
  // Always last: nothing written takes effect after a restart until it is committed to flash.
  list.push_back(command("flashCfg", [this](const Args&) { sendFlashConfig(); }));

  _queue_multiple(std::move(list), "setLgxCfg", std::move(winCallback), std::move(failCallback));
}

}  // namespace velquist
