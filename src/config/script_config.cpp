#include "config/script_config.h"

#include "config/section_reader.h"

namespace velquist {

void LuaScript::fromJson(const Json& jsonScript) {
  const SectionReader reader("scriptCfg");
  const Json& data = reader.require(jsonScript, "data");
  if (!data.is_string()) reader.fail("data", std::string("expected text, got ") + SectionReader::kind(data));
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
