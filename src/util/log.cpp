#include "util/log.h"

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <exception>
#include <mutex>

namespace velquist::vlog {

namespace {

constexpr std::size_t kRingLines = 2000;

std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>& ring() {
  static std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
  return sink;
}

std::once_flag& init_flag() {
  static std::once_flag flag;
  return flag;
}

}  // namespace

void init(spdlog::level::level_enum level) {
  std::call_once(init_flag(), [] {
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    ring() = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(kRingLines);
    auto logger = std::make_shared<spdlog::logger>("velquist", spdlog::sinks_init_list{console, ring()});
    logger->set_pattern("[%H:%M:%S.%e] [%l] %v");
    spdlog::set_default_logger(logger);
  });
  spdlog::set_level(level);
  spdlog::default_logger()->flush_on(spdlog::level::warn);
}

std::vector<std::string> recent_lines(std::size_t limit) {
  if (!ring()) return {};
  return ring()->last_formatted(limit);
}

namespace {

char log_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool log_equals_lower(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (log_lower_ascii(text[i]) != word[i]) return false;
  }
  return true;
}

bool log_ends_with_lower(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && log_equals_lower(text.substr(text.size() - word.size()), word);
}

// Whether the word occurs in the text, in any letter case. Words are short, so this stays linear.
bool log_holds_lower(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (log_equals_lower(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

bool credential_member(std::string_view name) {
  if (name.size() < 4) return false;  // the shortest name is "pass"
  static constexpr std::string_view kWhole[] = {"pass",  "apnpass", "password",     "deviceid",
                                                "token", "secret",  "authorization"};
  static constexpr std::string_view kSuffix[] = {"pass", "password", "token", "secret"};
  for (auto w : kWhole) {
    if (log_equals_lower(name, w)) return true;
  }
  for (auto w : kSuffix) {
    if (name.size() > w.size() && log_ends_with_lower(name, w)) {
      const char before = name[name.size() - w.size() - 1];
      if (before == '_' || before == '-') return true;
    }
  }
  return false;
}

bool credential_field(std::string_view name) {
  static constexpr std::string_view kWords[] = {"pass", "deviceid", "token", "secret", "authorization"};
  for (auto w : kWords) {
    if (log_holds_lower(name, w)) return true;
  }
  return false;
}

bool log_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool log_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool log_number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

bool log_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
}

bool log_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string mask_credentials(std::string_view text) {
  // Every quote may open a member name, as a search for `"name" : value` anywhere would find it, so a
  // stray quote earlier in a text that is not JSON hides nothing. A name runs to the next quote, and the
  // search goes on from there: each character is looked at a bounded number of times.
  const std::size_t n = text.size();
  std::string out;
  std::size_t copied = 0;  // text before this is in out
  std::size_t p = text.find('"');
  while (p != std::string_view::npos) {
    const std::size_t q = text.find('"', p + 1);
    if (q == std::string_view::npos) break;
    const std::string_view name = text.substr(p + 1, q - p - 1);
    std::size_t k = q + 1;
    if (name.find('\\') == std::string_view::npos && credential_member(name)) {
      while (k < n && log_json_space(text[k])) ++k;
      if (k < n && text[k] == ':') {
        ++k;
        while (k < n && log_json_space(text[k])) ++k;
        if (k < n && text[k] == '"') {
          // The value to its closing quote (escaped quotes inside skipped), or to the end of the text.
          std::size_t e = k + 1;
          while (e < n && text[e] != '"') e += text[e] == '\\' ? 2 : 1;
          out.append(text.substr(copied, k + 1 - copied));
          out += "****";
          if (e < n) {
            out += '"';
            copied = e + 1;
          } else {
            copied = n;
          }
          p = copied < n ? text.find('"', copied) : std::string_view::npos;
          continue;
        }
        if (k < n && log_number_char(text[k])) {
          std::size_t e = k;
          while (e < n && log_number_char(text[e])) ++e;
          out.append(text.substr(copied, k - copied));
          out += "****";
          copied = e;
          p = text.find('"', e);
          continue;
        }
      }
    }
    p = q;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::string mask_form_credentials(std::string_view text) {
  // Names are the runs between "&", "=" and blanks (so "?a" and "x;a" hold "a" at their end); a name
  // with a credential word followed by "=" has its value, up to "&", a blank or a quote, masked.
  const std::size_t n = text.size();
  if (text.find('=') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '&' || c == '=' || log_blank(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && text[j] != '&' && text[j] != '=' && !log_blank(text[j])) ++j;
    out.append(text.substr(i, j - i));
    if (j < n && text[j] == '=' && credential_field(text.substr(i, j - i))) {
      std::size_t e = j + 1;
      while (e < n && text[e] != '&' && text[e] != '"' && !log_blank(text[e])) ++e;
      out += "=****";
      i = e;
    } else {
      i = j;
    }
  }
  return out;
}

std::string without_userinfo(std::string_view text) {
  // A scheme, "//", then an authority whose last "@" ends the user-info (a password may hold "@").
  const std::size_t n = text.size();
  if (text.find('@') == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t copied = 0;
  std::size_t from = 0;
  for (std::size_t pos = text.find("://", from); pos != std::string_view::npos; pos = text.find("://", from)) {
    // A scheme holds a letter, then letters, digits, "+", "." or "-".
    bool scheme = false;
    for (std::size_t b = pos; b > copied && log_scheme_char(text[b - 1]) && !scheme; --b) scheme = log_letter(text[b - 1]);
    const std::size_t start = pos + 3;
    std::size_t end = start;
    std::size_t at = std::string_view::npos;
    while (end < n && text[end] != '/' && text[end] != '?' && text[end] != '#' && !log_blank(text[end])) {
      if (text[end] == '@') at = end;
      ++end;
    }
    if (scheme && at != std::string_view::npos) {
      out.append(text.substr(copied, start - copied));
      copied = at + 1;
    }
    // A "://" may begin at the authority's last character (its ":"), never earlier.
    from = std::max(pos + 1, end > start ? end - 1 : end);
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::string escape_controls(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) >= 0x20 && text[first] != 0x7f) ++first;
  if (first == text.size()) return std::string(text);
  std::string out(text.substr(0, first));
  out.reserve(text.size() + 16);
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = first; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0x7f) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

std::string outside_text(std::string_view text) {
  std::string shown = escape_controls(without_userinfo(mask_form_credentials(mask_credentials(text))));
  if (shown.size() <= MAX_OUTSIDE_TEXT) return shown;
  // Cut after masking, never before; and not inside a UTF-8 sequence.
  std::size_t cut = MAX_OUTSIDE_TEXT;
  while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
  const std::size_t whole = shown.size();
  shown.resize(cut);
  shown += "\u2026 (" + std::to_string(whole) + " characters in all)";
  return shown;
}

void log_exception(spdlog::level::level_enum level, std::string_view prefix) {
  try {
    throw;
  } catch (const std::exception& e) {
    spdlog::log(level, "{}{}", prefix, outside_text(e.what()));
  } catch (...) {
    spdlog::log(level, "{}unknown exception", prefix);
  }
}

}  // namespace velquist::vlog
