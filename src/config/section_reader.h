#pragma once
// Lenient reading of a configuration section's JSON with clear failures: an absent key (or a null
// value) leaves the field as it is, while a value of the wrong kind raises ConfigLoadError naming the
// section and the key. Reasons name the kind of a bad value, never the value itself, because a section
// may carry credentials.
#include "config/config_error.h"
#include "util/json.h"

#include <string>

namespace velquist {

class SectionReader {
 public:
  explicit SectionReader(std::string section, std::string prefix = {})
      : section_(std::move(section)), prefix_(std::move(prefix)) {}

  // A reader for an object nested under key: its keys are named "key.inner".
  SectionReader nested(const std::string& key) const { return SectionReader(section_, prefix_ + key + "."); }

  [[noreturn]] void fail(const std::string& key, const std::string& reason) const;

  // The value under key, or null when absent.
  const Json* find(const Json& obj, const char* key) const;
  // The value under key; raises "missing required key" when absent.
  const Json& require(const Json& obj, const char* key) const;

  // Texts.
  bool text(const Json& obj, const char* key, std::string& out) const;
  // Whole numbers: true/false read as 1/0, reals are cut toward zero, texts holding a whole number are read.
  bool whole(const Json& obj, const char* key, int& out) const;
  bool whole(const Json& obj, const char* key, long long& out) const;
  // Numbers (true/false as 1/0).
  bool real(const Json& obj, const char* key, double& out) const;
  // Truth values: numbers count when non-zero, texts and lists when non-empty.
  bool truth(const Json& obj, const char* key, bool& out) const;
  // A present non-empty object under key; null when absent, null or empty; fails on any other kind.
  const Json* object(const Json& obj, const char* key) const;

  // The truth of any JSON value, as above.
  static bool truthy(const Json& v);
  // Equality with the number 1 (true counts as 1).
  static bool equals_one(const Json& v);
  // A JSON value's kind for messages.
  static const char* kind(const Json& v);

 private:
  std::string section_;
  std::string prefix_;
};

}  // namespace velquist
