#pragma once
// The units-conversion catalogue: the conversions the logger can apply to a CAN or OBD-II channel, by
// filter id. Read from resource/settings/units_conversion_filters.json ({"filters": {"<id>": {"from",
// "to"}}}) once per file and process and shared; id 0 is "No Conversion".
//
// Threads: construction loads under a lock; the tables never change afterwards.
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace velquist {

// One catalogue as read from a file. Keys are walked in text order ("10" before "2"): the first is the
// default key; entries are stored by their whole-number id.
struct UnitsConversionCatalogue {
  struct Entry {
    std::string from;
    std::string to;
  };
  std::map<int, Entry> filters;
  std::map<int, std::string> labels;  // "No Conversion" when either units text is empty, else "from -> to"
  std::string default_key;
  std::string error;  // the load failure, empty when the whole file was read

  // Reads the file; on a failure the catalogue keeps what was read so far and `error` holds
  // "Error loading units conversion filters: <reason>".
  static UnitsConversionCatalogue load(const std::string& path);
};

class UnitsConversionFilters {
 public:
  static constexpr const char* FILTERS_FILE = "resource/settings/units_conversion_filters.json";

  // Loads the catalogue of base_dir (empty: the resource base) on the first construction for that folder
  // in the process; later constructions for it share it, also after a failure (logged once, kept in error()).
  explicit UnitsConversionFilters(const std::string& base_dir);
  // Serves the given catalogue (not owned) instead of the process-wide one.
  explicit UnitsConversionFilters(const UnitsConversionCatalogue& catalogue) : catalogue_(&catalogue) {}

  const std::map<int, std::string>& filter_labels() const { return catalogue_->labels; }
  const std::string& default_key() const { return catalogue_->default_key; }
  // (from units, to units), or none for an id the catalogue does not hold.
  std::pair<std::optional<std::string>, std::optional<std::string>> get_filter(int id) const;
  const std::string& error() const { return catalogue_->error; }
  const UnitsConversionCatalogue& catalogue() const { return *catalogue_; }

 private:
  const UnitsConversionCatalogue* catalogue_;
};

}  // namespace velquist
