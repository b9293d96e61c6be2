#pragma once
// One system preset of the local catalogue, and its file form presets/<mapping_id>.json: one JSON object
// with the keys "URI", "created", "id", "image_url", "mapping", "mapping_type", "mapping_type_id",
// "more_info_url", "name", "notes" and "updated", written sorted, two-space indented and in ASCII.
#include "util/json.h"

#include <optional>
#include <string>

namespace velquist {

struct Preset {
  long long mapping_id = 0;  // the preset's id at the cloud service; key of the catalogue and its file names
  std::optional<std::string> uri;
  std::string name;  // empty when the source has none
  std::optional<std::string> notes;
  std::optional<std::string> created;
  std::optional<std::string> updated;  // compared as text to detect changes
  std::optional<std::string> more_info_url;
  std::optional<std::string> image_url;
  std::optional<std::string> local_image_path;  // derived, never stored
  Json mapping;  // what the preset configures; its form depends on mapping_type
  Json mapping_type_id;  // the service's numeric type key, or null
  std::optional<std::string> mapping_type;

  // Two presets are the same preset when their ids are equal.
  bool operator==(const Preset& other) const { return mapping_id == other.mapping_id; }

  // From a preset file, a mappings-list item or a single-mapping reply. A missing key gives none (name:
  // empty text). Throws std::invalid_argument when "id" is missing or not a whole number.
  static Preset from_json(const Json& obj);
  // The file form's object (local_image_path is left out).
  Json to_json() const;

  // ".png" when the address contains ".png", else ".jpg" when it contains ".jpg", else none.
  static std::optional<std::string> image_extension(const std::optional<std::string>& image_url);
};

// A whole number from a JSON number or a text of digits; none otherwise.
std::optional<long long> preset_id_of(const Json& value);

}  // namespace velquist
