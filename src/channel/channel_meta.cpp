/*
 * Moves channel metadata between JSON records with short keys and the struct's fields, and cleans
 * text for use as a channel name. Reading merges into the object: a key the record lacks leaves
 * its field as it was. Limits stay JSON values, so they are written back in the form they came in,
 * while the whole-number fields go through one strict conversion that throws.
 */
#include "channel/channel_meta.h"

#include "util/decimal.h"
#include "util/whole_number.h"

#include <QString>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace velquist {

namespace {

// Reals are cut toward zero; a number no int holds (or NaN, an infinity) makes the record a bad one.
int to_int(const Json& v, const char* key) {
  std::optional<int> n;
  if (v.is_boolean()) {
    n = v.get<bool>() ? 1 : 0;
  } else if (v.is_number()) {
    n = json::as_whole_toward_zero<int>(v);
  } else if (v.is_string()) {
    // As far as the text reads as a number ("10" and "10 Hz" alike).
    if (const auto read = decimal::parse_prefix(v.get<std::string>())) n = json::whole_toward_zero<int>(read->value);
  }
  // Null, arrays and objects end here too, as no branch above takes them.
  if (!n) throw std::invalid_argument(std::string("ChannelMeta: cannot convert ") + key + " to an integer");
  return *n;
}

// Text is taken as it is because dump() would put quotes around it.
std::string meta_number_text(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

// A name or unit that is not text is skipped, as is a null limit, but a null "prec", "sr" or
// "type" throws. Fields read before the throw keep their new values.
void ChannelMeta::from_json(const Json& obj) {
  if (!obj.is_object()) return;
  if (auto it = obj.find("nm"); it != obj.end() && it->is_string()) name = it->get<std::string>();
  if (auto it = obj.find("ut"); it != obj.end() && it->is_string()) units = it->get<std::string>();
  if (auto it = obj.find("min"); it != obj.end() && !it->is_null()) min = *it;
  if (auto it = obj.find("max"); it != obj.end() && !it->is_null()) max = *it;
  if (auto it = obj.find("prec"); it != obj.end()) precision = to_int(*it, "prec");
  if (auto it = obj.find("sr"); it != obj.end()) sampleRate = to_int(*it, "sr");
  if (auto it = obj.find("type"); it != obj.end()) type = to_int(*it, "type");
}

Json ChannelMeta::to_dict() const {
  Json o = Json::object();
  o["nm"] = name;
  o["ut"] = units;
  o["min"] = min;
  o["max"] = max;
  o["prec"] = precision;
  o["sr"] = sampleRate;
  o["type"] = type;
  return o;
}

std::string ChannelMeta::to_string() const {
  return "ChannelMeta - " + name + "(" + units + ") min/max (" + meta_number_text(min) + "/" + meta_number_text(max) +
         ") prec: " + std::to_string(precision) + " sr: " + std::to_string(sampleRate);
}

// Keeps letters and digits of any script, spaces and underscores: "Oil-Temp (1)" becomes "OilTemp
// 1".
std::string ChannelMeta::filter_name(const std::string& text) {
  QString in = QString::fromStdString(text);
  QString out;
  out.reserve(in.size());
  for (int i = 0; i < in.size(); ++i) {
    QChar c = in[i];
    // A character beyond 16 bits takes two QChars, so the pair is judged as one code point and
    // kept or dropped whole.
    if (c.isHighSurrogate() && i + 1 < in.size()) {
      char32_t cp = QChar::surrogateToUcs4(c, in[i + 1]);
      if (QChar::isLetterOrNumber(cp)) {
        out += c;
        out += in[i + 1];
      }
      ++i;
      continue;
    }
    if (c.isLetterOrNumber() || c == ' ' || c == '_') out += c;
  }
  return out.toStdString();
}

const ChannelMeta& UNKNOWN_CHANNEL() {
  // Built on the first call and shared by all callers, so the reference stays valid after return.
  static const ChannelMeta unknown = [] {
    ChannelMeta m;
    m.name = "Unknown";
    return m;
  }();
  return unknown;
}

}  // namespace velquist
