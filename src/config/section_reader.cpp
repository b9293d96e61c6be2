/*
 * Looks up one key at a time in a JSON object and converts its value into the caller's variable.
 * The typed getters go through find and report an absent or null value by returning false or a
 * null pointer, leaving the output untouched. Values they cannot convert end in fail, which
 * throws, so a normal return needs no further error check.
 */
#include "config/section_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace velquist {

// The prefix of a nested reader already ends in a dot: under "track", key "id" is reported as
// "track.id" and an empty key as "track".
void SectionReader::fail(const std::string& key, const std::string& reason) const {
  std::string name = prefix_ + key;
  if (key.empty() && !name.empty() && name.back() == '.') name.pop_back();  // the nested object itself
  throw ConfigLoadError(section_, name, reason);
}

// A non-object counts as having no keys. The pointer leads into obj, so it must not outlive it; a
// key holding null is still found.
const Json* SectionReader::find(const Json& obj, const char* key) const {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const Json& SectionReader::require(const Json& obj, const char* key) const {
  const Json* v = find(obj, key);
  if (!v) fail(key, "missing required key");
  return *v;
}

bool SectionReader::text(const Json& obj, const char* key, std::string& out) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return false;
  if (!v->is_string()) fail(key, std::string("expected text, got ") + kind(*v));
  out = v->get<std::string>();
  return true;
}

bool SectionReader::whole(const Json& obj, const char* key, long long& out) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) {
    out = v->get<bool>() ? 1 : 0;
  } else if (json::is_whole(*v)) {
    out = v->get<long long>();
  } else if (v->is_number_float()) {
    const double d = v->get<double>();
    // The cast is undefined outside the range of long long, so the limit sits just below 2^63
    // (about 9.22e18).
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) fail(key, "number out of range");
    out = static_cast<long long>(d);
  } else if (v->is_string()) {
    const std::string s = v->get<std::string>();
    const auto b = s.find_first_not_of(" \t\r\n");
    const auto e = s.find_last_not_of(" \t\r\n");
    const std::string t = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    char* end = nullptr;
    errno = 0;
    // The whole trimmed text must be consumed: " 42 " gives 42, while "1.5" and "12a" stop early
    // and fail. strtoll sets errno only on overflow, hence the reset before it.
    const long long n = t.empty() ? 0 : std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || end != t.c_str() + t.size() || errno == ERANGE) fail(key, "text is not a whole number");
    out = n;
  } else {
    fail(key, std::string("expected a whole number, got ") + kind(*v));
  }
  return true;
}

// Reads through the wide overload so that 3000000000 is refused instead of wrapping; out is
// written only after the range check.
bool SectionReader::whole(const Json& obj, const char* key, int& out) const {
  long long v = out;
  if (!whole(obj, key, v)) return false;
  if (v < INT32_MIN || v > INT32_MAX) fail(key, "number out of range");
  out = static_cast<int>(v);
  return true;
}

// Unlike whole, this does not parse texts: "1.5" fails.
bool SectionReader::real(const Json& obj, const char* key, double& out) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) {
    out = v->get<bool>() ? 1.0 : 0.0;
  } else if (v->is_number()) {
    out = v->get<double>();
  } else {
    fail(key, std::string("expected a number, got ") + kind(*v));
  }
  return true;
}

bool SectionReader::truth(const Json& obj, const char* key, bool& out) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return false;
  out = truthy(*v);
  return true;
}

const Json* SectionReader::object(const Json& obj, const char* key) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_object()) fail(key, std::string("expected an object, got ") + kind(*v));
  return v->empty() ? nullptr : v;
}

bool SectionReader::truthy(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  // The content of a text is not interpreted, so "0" and "false" are both true.
  if (v.is_string()) return !v.get<std::string>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return false;
}

bool SectionReader::equals_one(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return v.is_number() && v.get<double>() == 1.0;
}

const char* SectionReader::kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a truth value";
    case Json::value_t::string: return "text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float: return "a real number";
    // Signed and unsigned integers are separate JSON types and both land here.
    default: return "a whole number";
  }
}

}  // namespace velquist
