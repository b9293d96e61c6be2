/*
 * Filters a page configuration down to the parts a page can read, copying what fits into a new
 * value and logging what is left out. The top-level function checks the named keys and passes
 * gauge lists on to the entry checks, once for a plain page or once per row for a grouped one. One
 * bad entry costs only itself, not the page.
 */
#include "views/analysis/page_config_check.h"

#include "util/log.h"

namespace velquist {

namespace page_config_check {

// Why a gauge entry cannot be read, or empty when it can.
std::string entry_fault(const Json& entry, bool placed) {
  if (!entry.is_object()) return "not a map";
  const auto config = entry.find("config");
  // A missing "config" is accepted, but one that is present and null is a fault, since null is not
  // an object.
  if (config != entry.end() && !config->is_object()) return "its \"config\" is not a map";
  if (placed) {
    for (const char* key : {"center_x", "center_y", "size_hint_x", "size_hint_y"}) {
      const auto v = entry.find(key);
      // Absent fractions pass, as the freeform page fills in 0.5 for them.
      if (v != entry.end() && !v->is_number()) return std::string("\"") + key + "\" is not a number";
    }
  }
  return {};
}

Json checked_entries(const Json& list, bool placed, const std::string& where) {
  Json out = Json::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string fault = entry_fault(list[i], placed);
    if (fault.empty()) {
      out.push_back(list[i]);
    } else {
      // i is the position in the list as given, not in the result: if entry 1 of 3 is bad, the
      // message says gauge 1 and the result holds two entries.
      vlog::warning("Page configuration: gauge {} of {} skipped: {}", i, where, fault);
    }
  }
  return out;
}

}  // namespace page_config_check

Json checked_page_config(const Json& config, const std::string& dash_type) {
  using namespace page_config_check;
  if (!config.is_object()) {
    // Null gives an empty page without a warning; other kinds that are not maps are logged.
    if (!config.is_null()) vlog::warning("Page configuration: not a map; an empty page is built");
    return Json::object();
  }
  Json out = Json::object();
  for (auto it = config.begin(); it != config.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = it.value();
    const bool text_key = key == "dash_type" || key == "dash_name" || key == "dash_aspect_ratio";
    if ((text_key && !value.is_string()) || (key == "locked" && !value.is_boolean())) {
      vlog::warning("Page configuration: \"{}\" of the wrong kind left out", key);
      continue;
    }
    if (key != "gauges") {
      // Keys with no rule here are carried over unchanged.
      out[key] = value;
      continue;
    }
    if (!value.is_array()) {
      vlog::warning("Page configuration: \"gauges\" is not a list; the page is built without gauges");
      continue;
    }
    // The layout is chosen by the parameter, not by the "dash_type" stored in the configuration.
    if (dash_type != "flowgauge") {
      out[key] = checked_entries(value, true, "the page");
      continue;
    }
    // Grouped pages: a list of rows, each a list of gauges.
    Json rows = Json::array();
    for (std::size_t r = 0; r < value.size(); ++r) {
      if (!value[r].is_array()) {
        vlog::warning("Page configuration: row {} skipped: not a list", r);
        continue;
      }
      // Rows carry no placement, so the fractions are not checked. A row whose entries all fail
      // stays as an empty list, unlike one that is not a list.
      rows.push_back(checked_entries(value[r], false, "row " + std::to_string(r)));
    }
    out[key] = std::move(rows);
  }
  return out;
}

}  // namespace velquist
