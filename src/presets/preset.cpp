/*
 * Converts presets between JSON and the Preset struct. Reading is strict about the id, which must
 * be present and whole, and lenient about the other fields, which may be missing, null or of
 * another type. Writing puts out the full set of keys, with null for absent optional texts, so the
 * output can differ in form from what was read.
 */
#include "presets/preset.h"

#include <cctype>
#include <stdexcept>

namespace velquist {

namespace {

// Missing and null both count as absent. A value that is not a string is kept as its JSON text, so
// the number 5 becomes "5".
std::optional<std::string> text_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

Json or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::optional<long long> preset_id_of(const Json& value) {
  if (auto whole = json::as_whole(value)) return whole;
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    // Checked by hand because stoll alone would accept "12a" as 12 and skip leading spaces. "+12"
    // gives 12; an empty string or a lone sign was refused above.
    for (std::size_t k = i; k < s.size(); ++k) {
      if (!std::isdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
    }
    try {
      return std::stoll(s);
    } catch (const std::exception&) {
      // Reached when the digits do not fit into long long.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

Preset Preset::from_json(const Json& obj) {
  if (!obj.is_object()) throw std::invalid_argument("preset is not an object");
  auto id = obj.find("id");
  if (id == obj.end()) throw std::invalid_argument("preset has no id");
  auto mapping_id = preset_id_of(*id);
  if (!mapping_id) throw std::invalid_argument("preset id is not a whole number: " + id->dump());
  Preset p;
  p.mapping_id = *mapping_id;
  p.uri = text_of(obj, "URI");
  p.name = text_of(obj, "name").value_or("");
  p.notes = text_of(obj, "notes");
  p.created = text_of(obj, "created");
  p.updated = text_of(obj, "updated");
  p.more_info_url = text_of(obj, "more_info_url");
  p.image_url = text_of(obj, "image_url");
  // The mapping and its type id are copied as raw JSON, with no check of their shape here.
  if (auto m = obj.find("mapping"); m != obj.end()) p.mapping = *m;
  if (auto t = obj.find("mapping_type_id"); t != obj.end()) p.mapping_type_id = *t;
  p.mapping_type = text_of(obj, "mapping_type");
  return p;
}

Json Preset::to_json() const {
  return Json{{"URI", or_null(uri)},
              {"created", or_null(created)},
              {"id", mapping_id},
              {"image_url", or_null(image_url)},
              {"mapping", mapping},
              {"mapping_type", or_null(mapping_type)},
              {"mapping_type_id", mapping_type_id},
              {"more_info_url", or_null(more_info_url)},
              {"name", name},
              {"notes", or_null(notes)},
              {"updated", or_null(updated)}};
}

// Searches the whole address, so "a.png?x=1" still gives ".png". Case matters, and ".png" wins
// when both endings occur.
std::optional<std::string> Preset::image_extension(const std::optional<std::string>& image_url) {
  if (!image_url) return std::nullopt;
  if (image_url->find(".png") != std::string::npos) return ".png";
  if (image_url->find(".jpg") != std::string::npos) return ".jpg";
  return std::nullopt;
}

}  // namespace velquist
