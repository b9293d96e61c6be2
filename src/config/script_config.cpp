/*
 * Converts the script section between JSON and the script object; a missing or non-text "data"
 * throws before the held script or its stale flag is touched.
 */
#include "config/script_config.h"

#include "config/config_read.h"

namespace velquist {

void LuaScript::fromJson(const Json& jsonScript) {
  const SectionReader reader("scriptCfg", SectionReader::got);
  const Json& data = reader.require(jsonScript, "data");
  if (!data.is_string()) reader.wrong_kind("data", "text", data);
  script = data.get<std::string>();
  stale = false;
}

Json LuaScript::toJson() const {
  Json inner = Json::object();
  inner["data"] = script;
  inner["page"] = nullptr;
  Json out = Json::object();
  out["scriptCfg"] = std::move(inner);
  return out;
}

}  // namespace velquist
