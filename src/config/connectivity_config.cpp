#include "config/connectivity_config.h"

#include "config/config_read.h"

namespace velquist {

namespace {
// The link records live only inside the connectivity section; errors name their place in it.
SectionReader link_reader(const char* link) { return SectionReader("connCfg", SectionReader::got).nested(link); }
}  // namespace

void BluetoothConfig::fromJson(const Json& btCfgJson) {
  const SectionReader reader = link_reader("btCfg");
  reader.expect_object(btCfgJson);
  btEnabled = SectionReader::equals_one(reader.require(btCfgJson, "btEn"));
  reader.text(btCfgJson, "pass", passKey);
  reader.text(btCfgJson, "name", name);
}

Json BluetoothConfig::toJson() const {
  Json out = Json::object();
  out["btEn"] = btEnabled ? 1 : 0;
  out["pass"] = passKey;
  out["name"] = name;
  return out;
}

void CellConfig::fromJson(const Json& cell_cfg_json) {
  const SectionReader reader = link_reader("cellCfg");
  reader.expect_object(cell_cfg_json);
  cellEnabled = SectionReader::equals_one(reader.require(cell_cfg_json, "cellEn"));
  reader.text(cell_cfg_json, "apnHost", apnHost);
  reader.text(cell_cfg_json, "apnUser", apnUser);
  reader.text(cell_cfg_json, "apnPass", apnPass);
  reader.text(cell_cfg_json, "profile", profile);
}

Json CellConfig::toJson() const {
  Json out = Json::object();
  out["cellEn"] = cellEnabled ? 1 : 0;
  out["apnHost"] = apnHost;
  out["apnUser"] = apnUser;
  out["apnPass"] = apnPass;
  out["profile"] = profile;
  return out;
}

void TelemetryConfig::fromJson(const Json& telCfgJson) {
  const SectionReader reader = link_reader("telCfg");
  reader.expect_object(telCfgJson);
  reader.text(telCfgJson, "deviceId", deviceId);
  const Json* bg = reader.find(telCfgJson, "bgStream");
  backgroundStreaming = bg && SectionReader::equals_one(*bg);
}

Json TelemetryConfig::toJson() const {
  Json out = Json::object();
  out["deviceId"] = deviceId;
  out["bgStream"] = backgroundStreaming ? 1 : 0;
  return out;
}

void WifiTelemetryConfig::fromJson(const Json& wifi_tel_cfg_json) {
  const SectionReader reader = link_reader("wifiTelCfg");
  reader.expect_object(wifi_tel_cfg_json);
  enabled = SectionReader::truthy(reader.require(wifi_tel_cfg_json, "en"));
}

Json WifiTelemetryConfig::toJson() const {
  Json out = Json::object();
  out["en"] = enabled ? 1 : 0;
  return out;
}

void ConnectivityConfig::fromJson(const Json& connCfgJson) {
  const SectionReader reader("connCfg", SectionReader::got);
  if (connCfgJson.is_null() || (connCfgJson.is_object() && connCfgJson.empty())) return;
  if (!connCfgJson.is_object()) reader.fail("", "expected an object");
  if (const Json* bt = reader.object(connCfgJson, "btCfg")) bluetoothConfig.fromJson(*bt);
  if (const Json* cell = reader.object(connCfgJson, "cellCfg")) cellConfig.fromJson(*cell);
  if (const Json* tel = reader.object(connCfgJson, "telCfg")) telemetryConfig.fromJson(*tel);
  if (const Json* wt = reader.object(connCfgJson, "wifiTelCfg")) wifi_telemetry_config.fromJson(*wt);
  stale = false;
}

Json ConnectivityConfig::toJson() const {
  Json inner = Json::object();
  inner["btCfg"] = bluetoothConfig.toJson();
  inner["cellCfg"] = cellConfig.toJson();
  inner["telCfg"] = telemetryConfig.toJson();
  inner["wifiTelCfg"] = wifi_telemetry_config.toJson();
  Json out = Json::object();
  out["connCfg"] = std::move(inner);
  return out;
}

}  // namespace velquist
