/*
 * Turns a JSON table of unit conversions into lookup maps and keeps one parsed copy per file for
 * the whole process. The constructor builds the path, finds or loads its catalogue under the mutex
 * and keeps a bare pointer to it. Lookups then go through that pointer without locking. A load
 * failure does not reach the caller as an exception: it travels as text in the catalogue.
 */
#include "config/units_conversion.h"

#include "util/json.h"
#include "util/log.h"
#include "util/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace velquist {

UnitsConversionCatalogue UnitsConversionCatalogue::load(const std::string& path) {
  UnitsConversionCatalogue out;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    const Json root = Json::parse(text.str());
    const Json& filters = root.at("filters");
    if (!filters.is_object()) throw std::runtime_error("\"filters\" is not an object");
    std::vector<std::string> keys;
    for (const auto& [key, value] : filters.items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
      if (out.default_key.empty()) out.default_key = key;
      std::size_t used = 0;
      // stoi stops at the first character that is no digit: "12a" gives 12 with used at 2 of 3,
      // which the next line refuses. "07" and "7" share id 7, and the later one read replaces the
      // earlier.
      const int id = std::stoi(key, &used);
      if (used != key.size()) throw std::runtime_error("filter id " + key + " is not a whole number");
      const Json& entry = filters.at(key);
      Entry e{entry.at("from").get<std::string>(), entry.at("to").get<std::string>()};
      // Built before the next line moves the texts out of e.
      out.labels[id] = e.from.empty() || e.to.empty() ? std::string("No Conversion") : e.from + " -> " + e.to;
      out.filters[id] = std::move(e);
    }
  } catch (const std::exception& e) {
    out.error = std::string("Error loading units conversion filters: ") + e.what();
  }
  return out;
}

namespace {
std::mutex catalogue_mutex;
// By file: a folder asked for gets its own catalogue, whichever was read first. Lives for the process.
std::map<std::string, std::unique_ptr<const UnitsConversionCatalogue>> shared_catalogues;
}  // namespace

UnitsConversionFilters::UnitsConversionFilters(const std::string& base_dir) {
  // Normalising gives "cfg/./x" and "cfg/x" one map key; a relative and an absolute path to one
  // file stay two.
  const std::string path =
      (std::filesystem::path(base_dir.empty() ? resource_base() : base_dir) / FILTERS_FILE).lexically_normal().string();
  // Held through the load, so a second thread asking for the same path waits and then shares the
  // result.
  std::lock_guard lock(catalogue_mutex);
  auto& shared = shared_catalogues[path];
  if (!shared) {
    auto loaded = std::make_unique<UnitsConversionCatalogue>(UnitsConversionCatalogue::load(path));
    if (!loaded->error.empty()) vlog::error("{}", loaded->error);
    shared = std::move(loaded);
  }
  // The pointer outlives the lock because entries are not erased or replaced once set.
  catalogue_ = shared.get();
}

std::pair<std::optional<std::string>, std::optional<std::string>> UnitsConversionFilters::get_filter(int id) const {
  const auto it = catalogue_->filters.find(id);
  if (it == catalogue_->filters.end()) return {std::nullopt, std::nullopt};
  return {it->second.from, it->second.to};
}

}  // namespace velquist
