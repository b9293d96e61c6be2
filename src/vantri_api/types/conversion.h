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
// The value as sent; null when absent.
Json optional_value(const Json& obj, const char* key);
// The truth value of a sent flag: true, a non-zero number or a non-empty text are true; false, 0, "",
// null and an absent key are false.
bool truth(const Json& value);
// A flag that may be absent: no value when absent or null, else its truth value.
std::optional<bool> optional_flag(const Json& obj, const char* key);
// A required whole number (a real without fraction counts). Throws VantriConversionError.
long long required_whole(const Json& obj, const char* key, const char* record);

}  // namespace conv
}  // namespace velquist::vantri
