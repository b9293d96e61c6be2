#include "settings/camera_urls.h"

#include "util/json.h"

namespace velquist {

namespace {

// Texts that the quote swap of the established form would change or break.
bool needs_strict_form(std::string_view s) {
  for (char c : s) {
    if (c == '\'' || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

std::optional<CameraUrls> from_object(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  CameraUrls out;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!it->is_string()) return std::nullopt;
    out.emplace_back(it.key(), it->get<std::string>());
  }
  return out;
}

}  // namespace

std::string format_camera_urls(const CameraUrls& urls) {
  bool strict = false;
  for (const auto& [id, url] : urls) strict = strict || needs_strict_form(id) || needs_strict_form(url);
  std::string out = "{";
  bool first = true;
  for (const auto& [id, url] : urls) {
    if (!first) out += ", ";
    first = false;
    if (strict) {
      out += json::to_wire(Json(id)) + ": " + json::to_wire(Json(url));
    } else {
      out += "'" + id + "': '" + url + "'";
    }
  }
  out += "}";
  return out;
}

std::optional<CameraUrls> parse_camera_urls(std::string_view text) {
  try {
    return from_object(json::parse_lenient(text));
  } catch (const Json::exception&) {
  }
  std::string swapped(text);
  for (char& c : swapped) {
    if (c == '\'') c = '"';
  }
  try {
    return from_object(json::parse_lenient(swapped));
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace velquist
