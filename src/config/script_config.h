#pragma once
// The logger's script, held whole; the write sequence sends it in pages.
#include "util/json.h"

#include <string>

namespace velquist {

class LuaScript {
 public:
  std::string script;
  bool stale = false;

  // "data" is required; raises ConfigLoadError without it.
  void fromJson(const Json& jsonScript);
  // {"scriptCfg": {"data": script, "page": null}}
  Json toJson() const;
};

}  // namespace velquist
