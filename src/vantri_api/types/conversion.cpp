#include "vantri_api/types/conversion.h"

namespace velquist::vantri::conv {

const Json& object(const Json& value, const char* record) {
  if (!value.is_object()) throw VantriConversionError(std::string(record) + ": not an object");
  return value;
}

const Json& required(const Json& obj, const char* key, const char* record) {
  auto it = obj.find(key);
  if (it == obj.end()) throw VantriConversionError(std::string(record) + ": missing \"" + key + "\"");
  return *it;
}

std::string text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

std::string required_text(const Json& obj, const char* key, const char* record) {
  return text(required(obj, key, record));
}

std::optional<std::string> optional_text(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  return text(*it);
}

}  // namespace velquist::vantri::conv
