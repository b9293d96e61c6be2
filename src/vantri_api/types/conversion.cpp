/*
 * Reads single values out of a JSON object for the record converters. A converter checks the shape
 * with object() first, then looks up its keys: the required helpers throw, the optional ones
 * return an empty or null result. The text and flag helpers then reduce whatever type was sent to
 * one C++ type.
 */
#include "vantri_api/types/conversion.h"

namespace velquist::vantri::conv {

const Json& object(const Json& value, const char* record) {
  if (!value.is_object()) throw VantriConversionError(std::string(record) + ": not an object");
  return value;
}

// Only an absent key throws; a null value is returned like any other. The reference points into
// obj, so obj must outlive it.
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

Json optional_value(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? Json(nullptr) : *it;
}

bool truth(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  // Only the length counts, so the texts "0" and "false" are both true.
  if (value.is_string()) return !value.get<std::string>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

std::optional<bool> optional_flag(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  return truth(*it);
}

long long required_whole(const Json& obj, const char* key, const char* record) {
  auto value = json::as_whole(required(obj, key, record));
  if (!value) throw VantriConversionError(std::string(record) + ": \"" + key + "\" is not a whole number");
  return *value;
}

}  // namespace velquist::vantri::conv
