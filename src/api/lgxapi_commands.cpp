// The operation per logger command: what goes on the wire and which reply a queued job awaits.
#include "api/lgxapi.h"

#include "util/gui_thread.h"
#include "util/log.h"

namespace velquist {

namespace {

// Wraps one value under one key. Nesting two calls gives the usual wire shape:
// single("setUsbMode", single("mode", 3)) yields {"setUsbMode":{"mode":3}}.
Json single(const std::string& key, Json value) {
  Json obj = Json::object();
  obj[key] = std::move(value);
  return obj;
}

}  // namespace

// Nothing is sent here. The name is that of the reply the job awaits, which often differs from the
// request key (the job "ver" sends "getVer"), and op is the closure that does the sending once the
// job runs. Jobs that need a payload cannot use this helper, because it leaves the payload of the
// command unset.
void LgxApi::queue_single(const std::string& name, LgxCmd::Operation op, WinCallback win, FailCallback fail) {
  LgxCmd cmd;
  cmd.name = name;
  cmd.cmd = std::move(op);
  executeSingle(std::move(cmd), std::move(win), std::move(fail));
}

// ---------------------------------------------------------------- direct operations

void LgxApi::resetDevice(bool bootloader, int reset_delay) {
  Json payload = Json::object();
  // The flag travels as the number 1 or 0, not as a JSON boolean, so resetDevice(true, 5) sends
  // {"sysReset":{"loader":1,"delay":5}}.
  payload["loader"] = bootloader ? 1 : 0;
  payload["delay"] = reset_delay;
  sendCommand(single("sysReset", std::move(payload)));
}

void LgxApi::enable_msc_mode() { sendCommand(single("setUsbMode", single("mode", 3))); }
void LgxApi::send_format_sd() { sendGet("formatSd"); }
void LgxApi::resetFactoryDefaults() { sendGet("facReset"); }

// An empty channelId is handed on as it is; these getters leave it to sendGet to build the request
// with or without a channel.
void LgxApi::getAnalogCfg(std::optional<int> channelId) { sendGet("getAnalogCfg", channelId); }
void LgxApi::getTimerCfg(std::optional<int> channelId) { sendGet("getTimerCfg", channelId); }
void LgxApi::getGpioCfg(std::optional<int> channelId) { sendGet("getGpioCfg", channelId); }
void LgxApi::getPwmCfg(std::optional<int> channelId) { sendGet("getPwmCfg", channelId); }

// The channel index is passed beside the configuration and is not merged into it here, so the
// caller's object stays untouched.
void LgxApi::setAnalogCfg(const Json& analogCfg, int channelId) { sendSet("setAnalogCfg", analogCfg, channelId); }
void LgxApi::setImuCfg(const Json& imuCfg, int channelId) { sendSet("setImuCfg", imuCfg, channelId); }
void LgxApi::setTimerCfg(const Json& timerCfg, int channelId) { sendSet("setTimerCfg", timerCfg, channelId); }
void LgxApi::setGpioCfg(const Json& gpioCfg, int channelId) { sendSet("setGpioCfg", gpioCfg, channelId); }
void LgxApi::setPwmCfg(const Json& pwmCfg, int channelId) { sendSet("setPwmCfg", pwmCfg, channelId); }

void LgxApi::getLapCfg() { sendGet("getLapCfg"); }
void LgxApi::getGpsCfg() { sendGet("getGpsCfg"); }
void LgxApi::getCanCfg() { sendGet("getCanCfg"); }
void LgxApi::getObd2Cfg() { sendGet("getObd2Cfg"); }
void LgxApi::get_can_channels_config() { sendGet("getCanChanCfg"); }
void LgxApi::getConnectivityCfg() { sendGet("getConnCfg"); }
void LgxApi::get_wifi_config() { sendGet("getWifiCfg"); }
void LgxApi::get_driver_id_config() { sendGet("getDriverIdCfg"); }
void LgxApi::get_tpms_config() { sendGet("getTpmsCfg"); }
void LgxApi::get_sdlog_control_config() { sendGet("getSdLogCtrlCfg"); }
void LgxApi::get_camera_control_config() { sendGet("getCamCtrlCfg"); }
void LgxApi::getScript() { sendGet("getScriptCfg"); }
void LgxApi::getTrackDb() { sendGet("getTrackDb"); }
void LgxApi::getCapabilities() { sendGet("getCapabilities"); }
void LgxApi::getStatus() { sendGet("getStatus"); }

void LgxApi::setLapCfg(const Json& lapCfg) { sendSet("setLapCfg", lapCfg); }
void LgxApi::setGpsCfg(const Json& gpsCfg) { sendSet("setGpsCfg", gpsCfg); }
void LgxApi::setTrackCfg(const Json& trackCfg) { sendSet("setTrackCfg", trackCfg); }
void LgxApi::setCanCfg(const Json& canCfg) { sendSet("setCanCfg", canCfg); }
void LgxApi::setConnectivityCfg(const Json& connCfg) { sendSet("setConnCfg", connCfg); }
void LgxApi::set_wifi_config(const Json& wifi_config) { sendSet("setWifiCfg", wifi_config); }
void LgxApi::set_sdlog_control_config(const Json& sdlog_control_config) {
  sendSet("setSdLogCtrlCfg", sdlog_control_config);
}
void LgxApi::set_camera_control_config(const Json& camera_control_config) {
  sendSet("setCamCtrlCfg", camera_control_config);
}

// Takes the configuration still wrapped in its outer "driverIdCfg" key and sends just the inner
// value. If that key is absent, at() throws before anything goes out. set_tpms_cfg follows the
// same pattern with "tpmsCfg".
void LgxApi::set_driver_id_cfg(const Json& driver_id_cfg) { sendSet("setDriverIdCfg", driver_id_cfg.at("driverIdCfg")); }
void LgxApi::set_tpms_cfg(const Json& tpms_cfg) { sendSet("setTpmsCfg", tpms_cfg.at("tpmsCfg")); }

// Sends one indexed part of the OBD2 channel list; the caller makes one call per part and marks
// the final one.
void LgxApi::set_obd2_channel_config(const Json& obd2_channels, int index, const Json& enabled, bool last) {
  Json payload = Json::object();
  payload["en"] = enabled;
  payload["index"] = index;
  payload["pids"] = obd2_channels;
  // The key is left out, not sent as false, for every part but the final one, so its presence is
  // the end marker.
  if (last) payload["last"] = true;
  sendSet("setObd2Cfg", payload);
}

// Same part-by-part scheme as set_obd2_channel_config, but the list goes under "chans" instead of
// "pids".
void LgxApi::set_can_channel_config(const Json& can_channels, int index, const Json& enabled, bool last) {
  Json payload = Json::object();
  payload["en"] = enabled;
  payload["index"] = index;
  payload["chans"] = can_channels;
  if (last) payload["last"] = true;
  sendSet("setCanChanCfg", payload);
}

// Carries a single page of script text. Splitting the script and numbering the pages is up to the
// caller.
void LgxApi::setScriptPage(const std::string& scriptPage, int page, int mode) {
  Json payload = Json::object();
  payload["data"] = scriptPage;
  payload["page"] = page;
  payload["mode"] = mode;
  sendSet("setScriptCfg", payload);
}

void LgxApi::addTrackDb(const Json& trackJson, int index, int mode) {
  Json payload = Json::object();
  payload["index"] = index;
  payload["mode"] = mode;
  payload["track"] = trackJson;
  sendSet("addTrackDb", payload);
}

void LgxApi::sendFlashConfig() { sendGet("flashCfg"); }
void LgxApi::sendGetVersion() { sendGet("getVer"); }
// The payload is the bare number 1, not an object, giving {"calImu":1}.
void LgxApi::sendCalibrateImu() { sendCommand(single("calImu", 1)); }
void LgxApi::send_scan_bluetooth(int timeout) { sendCommand(single("scanBt", single("timeout", timeout))); }
void LgxApi::send_get_bluetooth_devices() { sendGet("getBtDevices"); }
void LgxApi::sendRunScript() { sendGet("runScript"); }
void LgxApi::start_telemetry(int rate) { sendCommand(single("setTelemetry", single("rate", rate))); }
// Stopping is a rate of zero on the same command: {"setTelemetry":{"rate":0}}.
void LgxApi::stop_telemetry() { start_telemetry(0); }

// Both id and priority are Json, so they reach the wire with whatever type the caller gave them,
// while forward becomes a JSON boolean.
void LgxApi::send_alertmessage(const Json& id, const std::string& message, const Json& priority, bool forward) {
  Json payload = Json::object();
  payload["id"] = id;
  payload["message"] = message;
  payload["priority"] = priority;
  payload["fwd"] = forward;
  sendCommand(single("alertmessage", std::move(payload)));
}

void LgxApi::get_meta() {
  vlog::debug("LGXAPI: sending meta");
  sendGet("getMeta");
}

void LgxApi::set_active_track(const Json& track) {
  vlog::debug("LGXAPI: setting active track: {}", json::to_wire(track));
  sendCommand(single("setActiveTrack", single("track", track)));
}

void LgxApi::reset_lap_stats() { sendGet("resetLapStats"); }

void LgxApi::sample(bool include_meta) {
  // Sends {"s":{"meta":1}} with metadata and {"s":0} without. The explicit Json(0) gives both
  // branches of the conditional the same type.
  sendCommand(single("s", include_meta ? single("meta", 1) : Json(0)));
}

// ---------------------------------------------------------------- either form

void LgxApi::getImuCfg(std::optional<int> channelId, WinCallback success_cb, FailCallback fail_cb) {
  // The success callback alone picks the form: with it the request becomes a queued job, without
  // it the request is sent at once and fail_cb is not used. getTrackCfg and get_status choose in
  // the same way.
  if (success_cb) {
    // The job reads every IMU channel; the index is not sent.
    queue_single("imuCfg", [this](const std::vector<Json>&) { sendGet("getImuCfg"); }, std::move(success_cb),
                 std::move(fail_cb));
  } else {
    sendGet("getImuCfg", channelId);
  }
}

void LgxApi::getTrackCfg(WinCallback success_cb, FailCallback fail_cb) {
  if (success_cb) {
    queue_single("trackCfg", [this](const std::vector<Json>&) { sendGet("getTrackCfg"); }, std::move(success_cb),
                 std::move(fail_cb));
  } else {
    sendGet("getTrackCfg");
  }
}

void LgxApi::get_status(WinCallback success_cb, FailCallback fail_cb) {
  if (success_cb) {
    // The closure reuses the direct getStatus, so both forms put the same request on the wire.
    queue_single("status", [this](const std::vector<Json>&) { getStatus(); }, std::move(success_cb), std::move(fail_cb));
  } else {
    getStatus();
  }
}

void LgxApi::setLogfileLevel(int level, WinCallback winCallback, FailCallback failCallback) {
  // Captures level by value because the queued form may run after this method has returned. Both
  // branches share this closure and so send an identical message.
  auto send = [this, level] { sendCommand(single("setLogfileLevel", single("level", level))); };
  // Unlike getImuCfg, queuing here takes both callbacks. With just one of them the command is sent
  // directly and neither is called; getLogfile applies the same test.
  if (winCallback && failCallback) {
    queue_single("logfileLevel", [send](const std::vector<Json>&) { send(); }, std::move(winCallback),
                 std::move(failCallback));
  } else {
    send();
  }
}

void LgxApi::getLogfile(WinCallback winCallback, FailCallback failCallback) {
  if (winCallback && failCallback) {
    queue_single("logfile", [this](const std::vector<Json>&) { sendGet("getLogfile"); }, std::move(winCallback),
                 std::move(failCallback));
  } else {
    sendGet("getLogfile");
  }
}

// ---------------------------------------------------------------- queued operations

void LgxApi::getVersion(WinCallback winCallback, FailCallback failCallback) {
  // There is no direct branch here: the request is queued even when the callbacks are empty.
  // sendGetVersion is the form that bypasses the queue.
  queue_single("ver", [this](const std::vector<Json>&) { sendGetVersion(); }, std::move(winCallback),
               std::move(failCallback));
}

void LgxApi::get_capabilities(WinCallback success_cb, FailCallback fail_cb) {
  queue_single("capabilities", [this](const std::vector<Json>&) { getCapabilities(); }, std::move(success_cb),
               std::move(fail_cb));
}

void LgxApi::format_flash_storage(WinCallback win_callback, FailCallback fail_callback) {
  // Formatting takes long: every reply wait lasts the long time-out until this job has reported.
  set_msg_rx_timeout(timings_.LONG_MSG_RX_TIMEOUT);
  // A weak pointer lets the callbacks reach the shared state without keeping it alive. If that
  // state is gone when the job reports, restore does nothing.
  std::weak_ptr<Shared> shared = shared_;
  // Copied out so that restore needs no access to this object. It is the default time-out, not
  // whatever value was in force before the call.
  const double normal = timings_.DEFAULT_MSG_RX_TIMEOUT;
  auto restore = [shared, normal] {
    if (auto s = shared.lock()) s->msg_rx_timeout = normal;
  };
  queue_single(
      "formatSd", [this](const std::vector<Json>&) { send_format_sd(); },
      [restore, win_callback](const Json& result) {
        // The time-out is reset before the caller's callback runs, so commands started from that
        // callback already get the normal wait, and an exception thrown there cannot leave the
        // long one in place. The failure path keeps the same order.
        restore();
        // The job is always given non-empty wrappers, so the test for a missing caller callback
        // has to happen here.
        if (win_callback) win_callback(result);
      },
      [restore, fail_callback](const std::string& error) {
        restore();
        if (fail_callback) fail_callback(error);
      });
}

void LgxApi::runScript(WinCallback winCallback, FailCallback failCallback) {
  queue_single("runScript", [this](const std::vector<Json>&) { sendRunScript(); }, std::move(winCallback),
               std::move(failCallback));
}

// Queues two commands as one job, so a single pair of callbacks covers both. Their order in the
// vector matters: the calibration comes first and "flashCfg" follows it. The job itself carries
// the name "calImu", the same as its first step.
void LgxApi::calibrate_imu(WinCallback winCallback, FailCallback failCallback) {
  std::vector<LgxCmd> cmds;
  cmds.push_back(LgxCmd{"calImu", [this](const std::vector<Json>&) { sendCalibrateImu(); }});
  cmds.push_back(LgxCmd{"flashCfg", [this](const std::vector<Json>&) { sendFlashConfig(); }});
  _queue_multiple(std::move(cmds), "calImu", std::move(winCallback), std::move(failCallback));
}

void LgxApi::scan_bluetooth(int timeout, WinCallback win_callback, FailCallback fail_callback) {
  // The timeout is not captured but read back from the job's arguments, so the closure relies on
  // the payload set below arriving as element 0. A timeout of 10 is stored as Json, converted back
  // to int and sent as {"scanBt":{"timeout":10}}. With an empty argument list, at(0) would throw.
  LgxCmd cmd{"scanBt", [this](const std::vector<Json>& args) { send_scan_bluetooth(args.at(0).get<int>()); }};
  cmd.payload = timeout;
  executeSingle(std::move(cmd), std::move(win_callback), std::move(fail_callback));
}

void LgxApi::get_bluetooth_devices(WinCallback win_callback, FailCallback fail_callback) {
  // The awaited reply is "btDevices", although the request sent is "getBtDevices".
  queue_single("btDevices", [this](const std::vector<Json>&) { send_get_bluetooth_devices(); },
               std::move(win_callback), std::move(fail_callback));
}

}  // namespace velquist
