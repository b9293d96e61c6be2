#pragma once
// The INI-style configuration object behind the general preferences and the settings panels:
// named sections of named options whose values are texts. Every operation is guarded by the
// object's own lock, so panels may edit it on the GUI thread while a setter runs on another thread.
#include "util/ordered_map.h"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquist {

// Reading or writing an option of a section that does not exist.
class NoSectionError : public std::runtime_error {
 public:
  explicit NoSectionError(const std::string& section) : std::runtime_error("No section: '" + section + "'") {}
};

// Reading an option that an existing section does not hold.
class NoOptionError : public std::runtime_error {
 public:
  NoOptionError(const std::string& option, const std::string& section)
      : std::runtime_error("No option '" + option + "' in section: '" + section + "'") {}
};

// A stored text that is no value of the asked kind.
class ConfigValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EnhancedConfigParser {
 public:
  using Items = std::vector<std::pair<std::string, std::string>>;

  EnhancedConfigParser() = default;
  EnhancedConfigParser(const EnhancedConfigParser& other);
  EnhancedConfigParser& operator=(const EnhancedConfigParser& other);

  bool has_section(const std::string& section) const;
  // Throws std::invalid_argument when the section exists already.
  void add_section(const std::string& section);
  // Adds the section only when it does not exist yet.
  void adddefaultsection(const std::string& section);
  std::vector<std::string> sections() const;
  // The (option, text) pairs in the order the options were added. Throws NoSectionError.
  Items items(const std::string& section) const;

  bool has_option(const std::string& section, const std::string& option) const;
  // Throws NoSectionError / NoOptionError.
  std::string get(const std::string& section, const std::string& option) const;
  // Throws as get, and ConfigValueError on a text that is no truth value / no whole number.
  bool getboolean(const std::string& section, const std::string& option) const;
  long long getint(const std::string& section, const std::string& option) const;
  // The stored text, or no value when the option is missing. Throws NoSectionError.
  std::optional<std::string> get_optional(const std::string& section, const std::string& option) const;

  // Throws NoSectionError.
  void set(const std::string& section, const std::string& option, std::string value);
  // Sets the option only when it is missing. Throws NoSectionError.
  void setdefault(const std::string& section, const std::string& option, std::string value);
  // Stores the text and answers the text stored before (none when the option was missing), in one
  // step. Throws NoSectionError.
  std::optional<std::string> exchange(const std::string& section, const std::string& option, std::string value);
  // Returns whether the option existed. Throws NoSectionError.
  bool remove_option(const std::string& section, const std::string& option);

  // "1", "yes", "true", "on" / "0", "no", "false", "off" in any letter case; no value otherwise.
  static std::optional<bool> parse_bool(std::string_view text);
  // A decimal whole number with an optional sign and surrounding blanks; no value otherwise.
  static std::optional<long long> parse_int(std::string_view text);

 private:
  using Section = OrderedMap<std::string, std::string>;
  const Section& section_or_throw(const std::string& section) const;
  Section& section_or_throw(const std::string& section);

  mutable std::mutex mutex_;
  OrderedMap<std::string, Section> sections_;
};

}  // namespace velquist
