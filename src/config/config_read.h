#pragma once
// The one reader of a configuration section's JSON, and the conversions the editors share with it.
//
// Every section reads by one rule: an absent key (or a null value) leaves the field as it is; a value of
// the wrong kind raises ConfigLoadError naming the section and the key. Reasons name the kind of a bad
// value, never the text it holds, because a section may carry credentials. Numbers the logger may send as
// either kind are held as Json so 2 stays apart from 2.0.
#include "config/base_channel.h"
#include "config/config_error.h"
#include "util/json.h"

#include <cstddef>
#include <string>

namespace velquist {

namespace cfgread {

// The longest list a section holds, and the most channels a capability may count. The largest loggers have
// 100 CAN channel slots and room for 240 tracks; more than ten times that is no logger's configuration but a
// broken or hostile one (200,000 CAN channels in a file, a capability of two billion analog inputs), refused
// before any entry is built.
inline constexpr std::size_t MAX_LIST_ENTRIES = 4096;

// Conversion to a whole number as a user would expect it: whole numbers, reals cut toward zero,
// truth values, and text that holds a whole number. Throws std::invalid_argument otherwise.
long long to_integer(const Json& value);
// Conversion to a finite real: numbers and text that holds a number. Throws std::invalid_argument.
double to_real(const Json& value);
// The same, or 0 for a value that is no number (what an editor shows for a field it cannot read).
double to_real_or_zero(const Json& value);

// A number as the logger and the user see it: whole numbers without a point, reals in shortest form
// with a point (3.0, 2.5).
std::string number_text(const Json& value);

}  // namespace cfgread

class SectionReader {
 public:
  // How a reason names a value of the wrong kind. Each section keeps the wording its users have always
  // been shown: `found` says "expected text, found a number" (the channel, CAN, version, capability,
  // driver and TPMS records), `got` tells whole from real numbers: "expected text, got a whole number"
  // (the other sections).
  enum Wording { found, got };

  SectionReader(std::string section, Wording wording) : section_(std::move(section)), wording_(wording) {}

  // A reader for an object nested under key: its keys are named "key.inner", the object itself "key".
  SectionReader nested(const std::string& key) const { return SectionReader(section_, wording_, prefix_ + key + "."); }

  // Raises for key (the empty key names the object the reader reads).
  [[noreturn]] void fail(const std::string& key, const std::string& reason) const;
  // Raises "expected <what>, found|got <the value's kind>".
  [[noreturn]] void wrong_kind(const std::string& key, const std::string& what, const Json& value) const;

  // The value under key, or null when absent.
  const Json* find(const Json& obj, const char* key) const;
  // True when the object holds the key with a value other than null.
  bool present(const Json& obj, const char* key) const;
  // The value under key; raises "missing required key" when absent.
  const Json& require(const Json& obj, const char* key) const;

  // Raises "expected an object" (naming the kind) unless the value is one; the reader names it.
  void expect_object(const Json& value) const;
  // Raises unless the value under key is a list of at most MAX_LIST_ENTRIES entries.
  void expect_list(const Json& value, const std::string& key) const;
  // A present non-empty object under key; null when absent, null or empty; fails on any other kind.
  const Json* object(const Json& obj, const char* key) const;

  // The readers below return true when they read a value, false when the key is absent or null.
  bool text(const Json& obj, const char* key, std::string& out) const;
  // Whole numbers as a user would give them: true/false read as 1/0, reals are cut toward zero, texts
  // holding a whole number are read.
  bool whole(const Json& obj, const char* key, int& out) const;
  bool whole(const Json& obj, const char* key, long long& out) const;
  // Whole numbers as the logger sends them: true/false read as 1/0, a real only when it has no fractional
  // part, never text. A number of the wrong form is named in the reason (it is no credential).
  bool whole_exact(const Json& obj, const char* key, int& out) const;
  bool whole_exact(const Json& obj, const char* key, long long& out) const;
  // Numbers (true/false as 1/0).
  bool real(const Json& obj, const char* key, double& out) const;
  // A truth value, or a number taken as true when it is not 0; any other kind raises.
  bool truth(const Json& obj, const char* key, bool& out) const;
  // The truth of any value (see truthy below); never raises.
  bool truthy(const Json& obj, const char* key, bool& out) const;
  // A single value held as it came, so a number keeps its kind; a list or an object raises. Unlike the
  // readers above, a null is taken too (a channel's limit the logger left unset), only an absent key is not.
  bool scalar(const Json& obj, const char* key, Json& out) const;

  // The six keys every channel record carries, checked for their kinds, then read by the channel.
  void channel_keys(BaseChannel& channel, const Json& obj) const;

  // The truth of any JSON value: numbers count when non-zero, texts, lists and objects when non-empty.
  static bool truthy(const Json& v);
  // Equality with the number 1 (true counts as 1).
  static bool equals_one(const Json& v);

 private:
  SectionReader(std::string section, Wording wording, std::string prefix)
      : section_(std::move(section)), prefix_(std::move(prefix)), wording_(wording) {}

  std::string section_;
  std::string prefix_;
  Wording wording_;
};

}  // namespace velquist
