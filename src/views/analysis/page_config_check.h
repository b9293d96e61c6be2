#pragma once
// Page configurations that come from outside (catalogue and shared presets) are read by the layouts as
// if they were their own stored entries. This check makes one safe to read before its page is built:
// page keys of the wrong kind are dropped, "gauges" must be a list (of rows, for grouped pages), each
// gauge entry a map whose "config" is a map and whose placement numbers are numbers. Whatever fails is
// left out with a log line; the rest of the page is kept.
#include "util/json.h"

#include <string>

namespace velquist {

Json checked_page_config(const Json& config, const std::string& dash_type);

}  // namespace velquist
