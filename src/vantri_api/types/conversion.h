#pragma once
// Shared rules of the cloud record converters: required keys, optional keys, text kept as sent.
#include "util/json.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace velquist::vantri {

// A reply that lacks a key its record requires, or is not an object where one is expected.
class VantriConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace conv {

// The object itself; throws VantriConversionError when the value is not an object.
const Json& object(const Json& value, const char* record);
// The value under a required key; throws VantriConversionError when the key is absent.
const Json& required(const Json& obj, const char* key, const char* record);
// A text field: a JSON text as it is, null as empty text, any other value in its JSON form.
std::string text(const Json& value);
std::string required_text(const Json& obj, const char* key, const char* record);
// Absent or null gives no value.
std::optional<std::string> optional_text(const Json& obj, const char* key);

}  // namespace conv
}  // namespace velquist::vantri
