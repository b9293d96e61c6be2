#include "config/config_read.h"

#include "util/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace velquist::cfgread {

namespace {

const char* kind_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a truth value";
    case Json::value_t::string: return "text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "a number";
  }
}

std::string trimmed(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::string number_or_kind(const Json& v) { return v.is_number() ? v.dump() : kind_name(v); }

// Whole number of a JSON value without any text conversion; no value when it is not one.
std::optional<long long> whole_of(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_unsigned()) {
    auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<long long>(d);
  }
  return std::nullopt;
}

}  // namespace

bool present(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && !it->is_null();
}

void require_object(const Json& value, const std::string& section, const std::string& key) {
  if (!value.is_object()) {
    throw ConfigLoadError(section, key, std::string("expected an object, found ") + kind_name(value));
  }
}

void require_list(const Json& value, const std::string& section, const std::string& key) {
  if (!value.is_array()) {
    throw ConfigLoadError(section, key, std::string("expected a list, found ") + kind_name(value));
  }
  if (value.size() > MAX_LIST_ENTRIES) {
    throw ConfigLoadError(section, key, "a list of " + std::to_string(value.size()) + " entries, more than any logger holds (" +
                                            std::to_string(MAX_LIST_ENTRIES) + ")");
  }
}

void read_text(const Json& obj, const char* key, std::string& out, const std::string& section) {
  if (!present(obj, key)) return;
  const Json& v = obj.at(key);
  if (!v.is_string()) throw ConfigLoadError(section, key, std::string("expected text, found ") + kind_name(v));
  out = v.get<std::string>();
}

void read_int(const Json& obj, const char* key, long long& out, const std::string& section) {
  if (!present(obj, key)) return;
  const Json& v = obj.at(key);
  auto w = whole_of(v);
  if (!w) throw ConfigLoadError(section, key, "expected a whole number, found " + number_or_kind(v));
  out = *w;
}

void read_int(const Json& obj, const char* key, int& out, const std::string& section) {
  long long v = out;
  read_int(obj, key, v, section);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    throw ConfigLoadError(section, key, "number " + std::to_string(v) + " is out of range");
  }
  out = static_cast<int>(v);
}

void read_truth(const Json& obj, const char* key, bool& out, const std::string& section) {
  if (!present(obj, key)) return;
  const Json& v = obj.at(key);
  if (v.is_boolean()) {
    out = v.get<bool>();
  } else if (v.is_number()) {
    out = v.get<double>() != 0.0;
  } else {
    throw ConfigLoadError(section, key, std::string("expected 1, 0, true or false, found ") + kind_name(v));
  }
}

void read_scalar(const Json& obj, const char* key, Json& out, const std::string& section) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if (it->is_structured()) {
    throw ConfigLoadError(section, key, std::string("expected a number, found ") + kind_name(*it));
  }
  out = *it;
}

void check_channel_keys(const Json& obj, const std::string& section) {
  std::string text;
  int whole = 0;
  Json scalar;
  read_text(obj, "nm", text, section);
  read_text(obj, "ut", text, section);
  read_scalar(obj, "min", scalar, section);
  read_scalar(obj, "max", scalar, section);
  read_int(obj, "prec", whole, section);
  read_int(obj, "sr", whole, section);
}

void read_channel_keys(BaseChannel& channel, const Json& obj, const std::string& section) {
  check_channel_keys(obj, section);
  channel.BaseChannel::fromJson(obj);
}

long long to_integer(const Json& value) {
  if (auto w = whole_of(value)) return *w;
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<long long>(std::trunc(d));
  }
  if (value.is_string()) {
    std::string s = trimmed(value.get<std::string>());
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    long long out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (!s.empty() && ec == std::errc() && end == s.data() + s.size()) return out;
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
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

}  // namespace velquist::cfgread
