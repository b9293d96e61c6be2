/*
 * Keeps a two-level map of texts, from section name to option name to value, behind one mutex. The
 * methods that reach into a section go through section_or_throw, which takes no lock itself, so
 * the lookup and the use of the reference it returns happen under one hold of the caller's lock.
 * The typed getters fetch a copy of the text through get and convert it once the lock is free
 * again. A section has to be added before options can be written to it, because set, setdefault
 * and exchange throw on an unknown one.
 */
#include "settings/enhanced_config_parser.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace velquist {

// Copies the map under the source's lock. The mutex itself is not copied: the new object starts
// with its own, which nobody else can be holding yet.
EnhancedConfigParser::EnhancedConfigParser(const EnhancedConfigParser& other) {
  std::lock_guard lock(other.mutex_);
  sections_ = other.sections_;
}

EnhancedConfigParser& EnhancedConfigParser::operator=(const EnhancedConfigParser& other) {
  // Without this check a self-assignment would ask for the same non-recursive mutex twice.
  if (this == &other) return *this;
  // scoped_lock takes both mutexes with deadlock avoidance, so a = b on one thread and b = a on
  // another cannot block each other.
  std::scoped_lock lock(mutex_, other.mutex_);
  sections_ = other.sections_;
  return *this;
}

// The caller must hold mutex_ and keep it for as long as it uses the reference, which points into
// sections_. Locking here as well would block for ever, since the mutex is not recursive.
const EnhancedConfigParser::Section& EnhancedConfigParser::section_or_throw(const std::string& section) const {
  const Section* s = sections_.find(section);
  if (!s) throw NoSectionError(section);
  return *s;
}

EnhancedConfigParser::Section& EnhancedConfigParser::section_or_throw(const std::string& section) {
  Section* s = sections_.find(section);
  if (!s) throw NoSectionError(section);
  return *s;
}

bool EnhancedConfigParser::has_section(const std::string& section) const {
  std::lock_guard lock(mutex_);
  return sections_.contains(section);
}

void EnhancedConfigParser::add_section(const std::string& section) {
  std::lock_guard lock(mutex_);
  if (sections_.contains(section)) throw std::invalid_argument("Section '" + section + "' already exists");
  sections_[section];
}

void EnhancedConfigParser::adddefaultsection(const std::string& section) {
  std::lock_guard lock(mutex_);
  if (!sections_.contains(section)) sections_[section];
}

std::vector<std::string> EnhancedConfigParser::sections() const {
  std::lock_guard lock(mutex_);
  return sections_.keys();
}

EnhancedConfigParser::Items EnhancedConfigParser::items(const std::string& section) const {
  std::lock_guard lock(mutex_);
  const Section& s = section_or_throw(section);
  return Items(s.begin(), s.end());
}

bool EnhancedConfigParser::has_option(const std::string& section, const std::string& option) const {
  std::lock_guard lock(mutex_);
  const Section* s = sections_.find(section);
  // An unknown section answers false here, whereas get throws for it.
  return s && s->contains(option);
}

std::string EnhancedConfigParser::get(const std::string& section, const std::string& option) const {
  std::lock_guard lock(mutex_);
  const std::string* v = section_or_throw(section).find(option);
  if (!v) throw NoOptionError(option, section);
  return *v;
}

std::optional<std::string> EnhancedConfigParser::get_optional(const std::string& section,
                                                              const std::string& option) const {
  std::lock_guard lock(mutex_);
  const std::string* v = section_or_throw(section).find(option);
  if (!v) return std::nullopt;
  return *v;
}

bool EnhancedConfigParser::getboolean(const std::string& section, const std::string& option) const {
  // get locks and unlocks on its own, so no lock may be held around this call; the parsing then
  // works on a private copy.
  std::string text = get(section, option);
  auto v = parse_bool(text);
  if (!v) throw ConfigValueError("Not a boolean: " + text);
  return *v;
}

long long EnhancedConfigParser::getint(const std::string& section, const std::string& option) const {
  std::string text = get(section, option);
  auto v = parse_int(text);
  if (!v) throw ConfigValueError("invalid literal for int() with base 10: '" + text + "'");
  return *v;
}

void EnhancedConfigParser::set(const std::string& section, const std::string& option, std::string value) {
  std::lock_guard lock(mutex_);
  section_or_throw(section)[option] = std::move(value);
}

void EnhancedConfigParser::setdefault(const std::string& section, const std::string& option, std::string value) {
  std::lock_guard lock(mutex_);
  Section& s = section_or_throw(section);
  // The test and the write share one lock, so a value set by another thread in between cannot be
  // overwritten by the default.
  if (!s.contains(option)) s[option] = std::move(value);
}

std::optional<std::string> EnhancedConfigParser::exchange(const std::string& section, const std::string& option,
                                                          std::string value) {
  std::lock_guard lock(mutex_);
  Section& s = section_or_throw(section);
  std::optional<std::string> before;
  // The old text is copied out before the assignment below replaces it.
  if (const std::string* v = s.find(option)) before = *v;
  s[option] = std::move(value);
  return before;
}

bool EnhancedConfigParser::remove_option(const std::string& section, const std::string& option) {
  std::lock_guard lock(mutex_);
  return section_or_throw(section).erase(option);
}

std::optional<bool> EnhancedConfigParser::parse_bool(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  // tolower is undefined for negative values, which a plain char can have, hence the cast to
  // unsigned char.
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "1" || lower == "yes" || lower == "true" || lower == "on") return true;
  if (lower == "0" || lower == "no" || lower == "false" || lower == "off") return false;
  return std::nullopt;
}

std::optional<long long> EnhancedConfigParser::parse_int(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A digit must follow the sign directly, so "+", "+-5" and "- 5" give no value.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  unsigned long long magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Text left over after the digits ("12x") leaves end short of the end, and a number beyond 64
  // bits sets ec; either gives no value.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr unsigned long long kMax = 9223372036854775807ULL;
  // The negative range reaches one further: magnitude 9223372036854775808 is accepted with a minus
  // sign and refused without one.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // The smallest value is returned by name, because its magnitude does not fit a long long and so
  // cannot be cast first and negated afterwards.
  if (negative) return magnitude == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
  return static_cast<long long>(magnitude);
}

}  // namespace velquist
