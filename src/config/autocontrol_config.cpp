/*
 * Moves automatic start/stop rules between their fields and the logger's JSON. read_rule does the
 * reading for all three classes, each passing its own section name, and rule_json builds the
 * object they all write. Reading takes the bare rule, while the two subclasses write it wrapped
 * under their section key, so a caller must unwrap that output before reading it back.
 */
#include "config/autocontrol_config.h"

#include "config/config_read.h"

namespace velquist {

bool AutoControlConfig::is_enabled() const { return SectionReader::truthy(enabled); }

void AutoControlConfig::read_rule(const Json& json_dict, const char* section) {
  if (json_dict.is_null() || (json_dict.is_object() && json_dict.empty())) return;
  const SectionReader reader(section, SectionReader::got);
  if (!json_dict.is_object()) reader.fail("", "expected an object");
  // The value is stored as Json just as it came, so a 1 is written back as 1 and not as true. Text
  // such as "1" is reported as the wrong kind, and null keeps the old value.
  if (const Json* en = reader.find(json_dict, "en"); en && !en->is_null()) {
    if (!en->is_boolean() && !en->is_number()) reader.wrong_kind("en", "a truth value", *en);
    enabled = *en;
  }
  reader.text(json_dict, "channel", channel);
  if (const Json* start = reader.object(json_dict, "start")) {
    const SectionReader r = reader.nested("start");
    r.real(*start, "thresh", start_threshold);
    r.whole(*start, "time", start_time);
    r.truthy(*start, "gt", start_greater_than);
  }
  if (const Json* stop = reader.object(json_dict, "stop")) {
    const SectionReader r = reader.nested("stop");
    r.real(*stop, "thresh", stop_threshold);
    r.whole(*stop, "time", stop_time);
    r.truthy(*stop, "gt", stop_greater_than);
  }
}

void AutoControlConfig::from_json_dict(const Json& json_dict) { read_rule(json_dict, "autoCtrlCfg"); }

Json AutoControlConfig::rule_json() const {
  Json start = Json::object();
  start["thresh"] = start_threshold;
  start["gt"] = start_greater_than;
  start["time"] = start_time;
  Json stop = Json::object();
  stop["thresh"] = stop_threshold;
  stop["gt"] = stop_greater_than;
  stop["time"] = stop_time;
  Json out = Json::object();
  out["channel"] = channel;
  out["en"] = enabled;
  out["start"] = std::move(start);
  out["stop"] = std::move(stop);
  return out;
}

Json AutoControlConfig::to_json_dict() const { return rule_json(); }

void SDLoggingControlConfig::from_json_dict(const Json& json_dict) { read_rule(json_dict, "sdLogCtrlCfg"); }

Json SDLoggingControlConfig::to_json_dict() const {
  Json out = Json::object();
  out["sdLogCtrlCfg"] = rule_json();
  return out;
}

void CameraControlConfig::from_json_dict(const Json& json_dict) {
  read_rule(json_dict, "camCtrlCfg");
  // read_rule returns quietly on null and on an empty object, so the same cases are skipped here
  // before makeModel is looked up.
  if (json_dict.is_object() && !json_dict.empty()) {
    SectionReader("camCtrlCfg", SectionReader::got).whole(json_dict, "makeModel", make_model);
  }
}

Json CameraControlConfig::to_json_dict() const {
  Json rule = rule_json();
  rule["makeModel"] = make_model;
  Json out = Json::object();
  out["camCtrlCfg"] = std::move(rule);
  return out;
}

}  // namespace velquist
