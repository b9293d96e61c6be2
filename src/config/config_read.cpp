/*
 * Turns the JSON of a configuration section into typed values and raises ConfigLoadError for what
 * does not fit. The typed readers look a key up with find, check the value's kind and range, and
 * write the output last, so a raise leaves that one output as it was. Fields read before the bad
 * one stay changed, so a caller that needs all or nothing must read into a copy. The cfgread
 * conversions know no section or key and throw std::invalid_argument instead.
 */
#include "config/config_read.h"

#include "util/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

namespace velquist {

namespace {

const char* kind_name(const Json& v, SectionReader::Wording wording) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a truth value";
    case Json::value_t::string: return "text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float:
      return wording == SectionReader::found ? "a number" : "a real number";
    default: return wording == SectionReader::found ? "a number" : "a whole number";
  }
}

const char* wording_verb(SectionReader::Wording wording) {
  return wording == SectionReader::found ? ", found " : ", got ";
}

std::string trimmed(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Text holding a whole number, spaces around it and a leading "+" allowed.
std::optional<long long> whole_text(const std::string& text) {
  std::string s = trimmed(text);
  // from_chars takes a minus but no plus, so a leading plus is removed first. "+-5" keeps its plus
  // and is refused instead of being read as -5.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.erase(0, 1);
  long long out = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The end check refuses text that only starts with a number: "12 V" stops after 12 and "2.0"
  // stops at the point. A number too large for long long is refused through ec.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return out;
}

// Whole number of a JSON value without any text conversion; no value when it is not one.
std::optional<long long> whole_of(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // Unsigned values must be tested first, because is_number_integer is true for them too, and one
  // above the long long maximum would then come out as a different number.
  if (v.is_number_unsigned()) {
    auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Converting a real outside the range of long long is undefined in C++. The bound of 9.0e18
    // lies just under 2^63, about 9.22e18, so what passes can be cast. 2.0 gives 2, while 2.5
    // gives no value.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<long long>(d);
  }
  return std::nullopt;
}

}  // namespace

// ---- SectionReader ----

void SectionReader::fail(const std::string& key, const std::string& reason) const {
  std::string name = prefix_ + key;
  // A nested reader's prefix ends in a point. With prefix "gps." and an empty key the error names
  // "gps"; with key "sr" it names "gps.sr".
  if (key.empty() && !name.empty() && name.back() == '.') name.pop_back();  // the nested object itself
  throw ConfigLoadError(section_, name, reason);
}

void SectionReader::wrong_kind(const std::string& key, const std::string& what, const Json& value) const {
  fail(key, "expected " + what + wording_verb(wording_) + kind_name(value, wording_));
}

const Json* SectionReader::find(const Json& obj, const char* key) const {
  // A value that is not an object counts as holding no keys, so the readers treat every key as
  // absent. Call expect_object first where that has to be an error.
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool SectionReader::present(const Json& obj, const char* key) const {
  const Json* v = find(obj, key);
  return v && !v->is_null();
}

const Json& SectionReader::require(const Json& obj, const char* key) const {
  const Json* v = find(obj, key);
  // Only an absent key raises. A key that holds null passes, and the caller gets the null.
  if (!v) fail(key, "missing required key");
  return *v;
}

void SectionReader::expect_object(const Json& value) const {
  if (!value.is_object()) wrong_kind("", "an object", value);
}

void SectionReader::expect_list(const Json& value, const std::string& key) const {
  if (!value.is_array()) wrong_kind(key, "a list", value);
  if (value.size() > cfgread::MAX_LIST_ENTRIES) {
    fail(key, "a list of " + std::to_string(value.size()) + " entries, more than any logger holds (" +
                  std::to_string(cfgread::MAX_LIST_ENTRIES) + ")");
  }
}

const Json* SectionReader::object(const Json& obj, const char* key) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_object()) wrong_kind(key, "an object", *v);
  return v->empty() ? nullptr : v;
}

bool SectionReader::text(const Json& obj, const char* key, std::string& out) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return false;
  if (!v->is_string()) wrong_kind(key, "text", *v);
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
    // The range is checked before the cast, which is undefined for infinities, NaN and values
    // beyond long long. The cast itself drops the fraction: 2.7 gives 2 and -2.7 gives -2.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) fail(key, "number out of range");
    out = static_cast<long long>(d);
  } else if (v->is_string()) {
    const auto n = whole_text(v->get<std::string>());
    if (!n) fail(key, "text is not a whole number");
    out = *n;
  } else {
    wrong_kind(key, "a whole number", *v);
  }
  return true;
}

bool SectionReader::whole(const Json& obj, const char* key, int& out) const {
  // The value is read in the wider type and checked before it is narrowed, so 3000000000 raises
  // instead of wrapping to a negative number.
  long long v = out;
  if (!whole(obj, key, v)) return false;
  if (v < INT32_MIN || v > INT32_MAX) fail(key, "number out of range");
  out = static_cast<int>(v);
  return true;
}

bool SectionReader::whole_exact(const Json& obj, const char* key, long long& out) const {
  // With an absent key or a null gone, the at() below cannot throw, and whatever whole_of refuses
  // is a real fault to report.
  if (!present(obj, key)) return false;
  const Json& v = obj.at(key);
  auto w = whole_of(v);
  if (!w) {
    if (v.is_number()) fail(key, std::string("expected a whole number") + wording_verb(wording_) + v.dump());
    wrong_kind(key, "a whole number", v);
  }
  out = *w;
  return true;
}

bool SectionReader::whole_exact(const Json& obj, const char* key, int& out) const {
  long long v = out;
  if (!whole_exact(obj, key, v)) return false;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    fail(key, "number " + std::to_string(v) + " is out of range");
  }
  out = static_cast<int>(v);
  return true;
}

// Text is refused here, even "2.5". cfgread::to_real differs both ways: it reads text but refuses
// true and false.
bool SectionReader::real(const Json& obj, const char* key, double& out) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) {
    out = v->get<bool>() ? 1.0 : 0.0;
  } else if (v->is_number()) {
    out = v->get<double>();
  } else {
    wrong_kind(key, "a number", *v);
  }
  return true;
}

bool SectionReader::truth(const Json& obj, const char* key, bool& out) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) {
    out = v->get<bool>();
  } else if (v->is_number()) {
    out = v->get<double>() != 0.0;
  } else {
    wrong_kind(key, "1, 0, true or false", *v);
  }
  return true;
}

bool SectionReader::truthy(const Json& obj, const char* key, bool& out) const {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return false;
  out = truthy(*v);
  return true;
}

bool SectionReader::scalar(const Json& obj, const char* key, Json& out) const {
  const Json* v = find(obj, key);
  if (!v) return false;
  if (v->is_structured()) wrong_kind(key, "a number", *v);
  out = *v;
  return true;
}

// The locals are thrown away; these reads only check kinds, so a bad value raises before the
// channel is touched. The qualified call runs the base class's fromJson even where a derived
// channel overrides it, so a derived record's own keys must be read separately.
void SectionReader::channel_keys(BaseChannel& channel, const Json& obj) const {
  std::string text_value;
  int whole_value = 0;
  Json scalar_value;
  text(obj, "nm", text_value);
  text(obj, "ut", text_value);
  scalar(obj, "min", scalar_value);
  scalar(obj, "max", scalar_value);
  whole_exact(obj, "prec", whole_value);
  whole_exact(obj, "sr", whole_value);
  channel.BaseChannel::fromJson(obj);
}

// Text counts by its length, not its meaning, so "0" and "false" are both true. Null is false.
bool SectionReader::truthy(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get<std::string>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return false;
}

// Both 1 and 1.0 count, but the text "1" does not, nor does 2, which truthy would accept.
bool SectionReader::equals_one(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return v.is_number() && v.get<double>() == 1.0;
}

// ---- conversions ----

namespace cfgread {

// whole_of goes first and takes whole values exactly; only a real with a fraction reaches the cut,
// where -2.7 gives -2. Text must hold a whole number, so "2.7" throws although the number 2.7 is
// accepted.
long long to_integer(const Json& value) {
  if (auto w = whole_of(value)) return *w;
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<long long>(std::trunc(d));
  }
  if (value.is_string()) {
    if (auto n = whole_text(value.get<std::string>())) return *n;
  }
  throw std::invalid_argument("not a whole number: " + value.dump());
}

double to_real(const Json& value) {
  double out = 0.0;
  bool ok = false;
  if (value.is_number()) {
    out = value.get<double>();
    ok = true;
  } else if (value.is_string()) {
    const std::optional<double> read = decimal::parse(value.get<std::string>());
    ok = read.has_value();
    out = read.value_or(0.0);
  }
  // One check covers both sources, so an infinity or NaN is refused whether it came as a number or
  // out of text.
  if (!ok || !std::isfinite(out)) throw std::invalid_argument("not a number: " + value.dump());
  return out;
}

double to_real_or_zero(const Json& value) {
  try {
    return to_real(value);
  } catch (const std::invalid_argument&) {
    return 0.0;
  }
}

std::string number_text(const Json& value) {
  // Text is returned as it stands, because dump would put quotes around it.
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

}  // namespace cfgread

}  // namespace velquist
