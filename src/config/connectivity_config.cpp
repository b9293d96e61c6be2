/*
 * Reads and writes the four link records of the connectivity section through tables that pair each
 * member with its document key. ConnectivityConfig hands each link's object to that record's
 * fromJson, which runs its table through read_link; toJson runs the same table the other way. The
 * cell and telemetry records go through read_link_holding instead, so that log masking follows the
 * secret just read.
 */
#include "config/connectivity_config.h"

#include "config/config_fields.h"
#include "config/config_read.h"

#include <array>

namespace velquist {

namespace {

// The link records live only inside the connectivity section; errors name their place in it.
SectionReader link_reader(const char* link) { return SectionReader("connCfg", SectionReader::got).nested(link); }

constexpr std::array kBluetoothFields{
    cfgfield::field<&BluetoothConfig::btEnabled, cfgfield::OneRequired>("btEn"),
    cfgfield::field<&BluetoothConfig::passKey, cfgfield::Text>("pass"),
    cfgfield::field<&BluetoothConfig::name, cfgfield::Text>("name"),
};

constexpr std::array kCellFields{
    cfgfield::field<&CellConfig::cellEnabled, cfgfield::OneRequired>("cellEn"),
    cfgfield::field<&CellConfig::apnHost, cfgfield::Text>("apnHost"),
    cfgfield::field<&CellConfig::apnUser, cfgfield::Text>("apnUser"),
    cfgfield::field<&CellConfig::apnPass, cfgfield::Text>("apnPass"),
    cfgfield::field<&CellConfig::profile, cfgfield::Text>("profile"),
};

constexpr std::array kTelemetryFields{
    cfgfield::field<&TelemetryConfig::deviceId, cfgfield::Text>("deviceId"),
    cfgfield::field<&TelemetryConfig::backgroundStreaming, cfgfield::One>("bgStream"),
};

constexpr std::array kWifiTelemetryFields{
    cfgfield::field<&WifiTelemetryConfig::enabled, cfgfield::TruthyRequired>("en"),
};

// Reads a link object into the record, a key at a time: a key that does not read leaves those before it read.
template <typename Link, typename Fields>
void read_link(Link& link, const Json& obj, const char* name, const Fields& fields) {
  const SectionReader reader = link_reader(name);
  reader.expect_object(obj);
  cfgfield::read(reader, obj, link, fields);
}

// The same for a record that holds a secret: what was read is held, also when a later key fails.
template <typename Link, typename Fields>
void read_link_holding(Link& link, const Json& obj, const char* name, const Fields& fields) {
  try {
    read_link(link, obj, name, fields);
  } catch (...) {
    // A later key such as "profile" can fail after apnPass was already replaced. Without this call
    // the record would keep the new password while the log still masked the old one.
    link.hold_secrets();
    throw;
  }
  link.hold_secrets();
}

template <typename Link, typename Fields>
Json link_json(const Link& link, const Fields& fields) {
  Json out = Json::object();
  cfgfield::write(out, link, fields);
  return out;
}

}  // namespace

void BluetoothConfig::fromJson(const Json& btCfgJson) { read_link(*this, btCfgJson, "btCfg", kBluetoothFields); }
Json BluetoothConfig::toJson() const { return link_json(*this, kBluetoothFields); }

void CellConfig::fromJson(const Json& cell_cfg_json) { read_link_holding(*this, cell_cfg_json, "cellCfg", kCellFields); }
Json CellConfig::toJson() const { return link_json(*this, kCellFields); }

void TelemetryConfig::fromJson(const Json& telCfgJson) { read_link_holding(*this, telCfgJson, "telCfg", kTelemetryFields); }
Json TelemetryConfig::toJson() const { return link_json(*this, kTelemetryFields); }

void WifiTelemetryConfig::fromJson(const Json& wifi_tel_cfg_json) {
  read_link(*this, wifi_tel_cfg_json, "wifiTelCfg", kWifiTelemetryFields);
}
Json WifiTelemetryConfig::toJson() const { return link_json(*this, kWifiTelemetryFields); }

void ConnectivityConfig::fromJson(const Json& connCfgJson) {
  const SectionReader reader("connCfg", SectionReader::got);
  // An early return here also leaves stale as it was, so an absent section does not pass for one
  // that was read.
  if (connCfgJson.is_null() || (connCfgJson.is_object() && connCfgJson.empty())) return;
  if (!connCfgJson.is_object()) reader.fail("", "expected an object");
  // The links are read in this order with no rollback: a cellCfg without "cellEn" leaves Bluetooth
  // at its new values, telemetry and Wi-Fi at their old ones, and stale unchanged.
  if (const Json* bt = reader.object(connCfgJson, "btCfg")) bluetoothConfig.fromJson(*bt);
  if (const Json* cell = reader.object(connCfgJson, "cellCfg")) cellConfig.fromJson(*cell);
  if (const Json* tel = reader.object(connCfgJson, "telCfg")) telemetryConfig.fromJson(*tel);
  if (const Json* wt = reader.object(connCfgJson, "wifiTelCfg")) wifi_telemetry_config.fromJson(*wt);
  // Reached only once every link present has read; a link missing from the object keeps its
  // earlier values and the flag is cleared all the same.
  stale = false;
}

Json ConnectivityConfig::toJson() const {
  Json inner = Json::object();
  inner["btCfg"] = bluetoothConfig.toJson();
  inner["cellCfg"] = cellConfig.toJson();
  inner["telCfg"] = telemetryConfig.toJson();
  inner["wifiTelCfg"] = wifi_telemetry_config.toJson();
  Json out = Json::object();
  // fromJson takes the inner object, without this "connCfg" key, so a caller reading this result
  // back must unwrap it first.
  out["connCfg"] = std::move(inner);
  return out;
}

}  // namespace velquist
