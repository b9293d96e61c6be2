#include "util/log_text.h"

#include "util/utf8.h"

#include <algorithm>
#include <string>

namespace velquist::vlog {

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

bool log_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool log_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool log_lower(char c) { return c >= 'a' && c <= 'z'; }

// The longest member or field name looked at (as written, escapes included): no credential name comes close,
// and it bounds the work of decoding one.
constexpr std::size_t kLogMaxName = 256;

// The last word of a name, by the rule of log.h ("access|Token", "API|Key", "api_|key"); empty when it has none.
std::string_view log_last_word(std::string_view name) {
  std::size_t e = name.size();
  while (e > 0 && !log_letter(name[e - 1])) --e;
  if (e == 0) return {};
  std::size_t b = e - 1;
  for (; b > 0 && log_letter(name[b - 1]); --b) {
    const char before = name[b - 1];
    const char at = name[b];
    if (log_lower(before) && log_upper(at)) break;                                        // "access|Token"
    if (log_upper(before) && log_upper(at) && b + 1 < e && log_lower(name[b + 1])) break;  // "API|Key"
  }
  return name.substr(b, e - b);
}

// Last words that name nothing but a credential, and endings of one ("accesstoken"): a name of these is one
// wherever it stands, also inside a sentence ("invalid token: x").
constexpr std::string_view kLogPlainWords[] = {"apikey", "passkey", "psk"};
constexpr std::string_view kLogPlainEndings[] = {"password", "passwd", "passphrase", "token", "secret", "authorization"};

bool log_plain_credential_name(std::string_view name) {
  if (log_equals_lower(name, "deviceid")) return true;
  const std::string_view last = log_last_word(name);
  for (auto w : kLogPlainWords) {
    if (log_equals_lower(last, w)) return true;
  }
  for (auto w : kLogPlainEndings) {
    if (log_ends_with_lower(last, w)) return true;
  }
  return false;
}

// The rule of log.h: the name's last word is a credential word, or ends in one of the longer ones. The
// short words are credentials as names of a member, a field or a header line; in a sentence they are
// ordinary words ("missing key: units", "pin: 4 of 8").
bool log_credential_name(std::string_view name) {
  static constexpr std::string_view kWords[] = {"pass", "pwd", "pw", "pin", "key", "apnpass", "cookie", "cookies"};
  if (log_plain_credential_name(name)) return true;
  const std::string_view last = log_last_word(name);
  for (auto w : kWords) {
    if (log_equals_lower(last, w)) return true;
  }
  return false;
}

int log_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One level of JSON string escapes undone. A character outside ASCII becomes '\x01', which no name rule
// reads as a letter.
std::string log_json_unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        int cp = 0;
        std::size_t k = 0;
        for (; k < 4 && i + 1 + k < s.size() && log_hex_digit(s[i + 1 + k]) >= 0; ++k) cp = cp * 16 + log_hex_digit(s[i + 1 + k]);
        if (k < 4) {
          out += 'u';  // not an escape after all
          break;
        }
        out += cp < 0x80 ? static_cast<char>(cp) : '\x01';
        i += 4;
        break;
      }
      default: out += c;  // \" \\ \/ and anything a lenient writer put there
    }
  }
  return out;
}

// A name or field as written with %XX escapes undone.
std::string log_percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && log_hex_digit(s[i + 1]) >= 0 && log_hex_digit(s[i + 2]) >= 0) {
      out += static_cast<char>(log_hex_digit(s[i + 1]) * 16 + log_hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool credential_field(std::string_view name) {
  static constexpr std::string_view kWords[] = {"pass", "deviceid", "token", "secret", "authorization"};
  for (auto w : kWords) {
    if (log_holds_lower(name, w)) return true;
  }
  if (name.size() > kLogMaxName) return false;
  const std::string decoded = log_percent_decode(name);
  // An authorization code ("?code=…" of a login's redirect) lets whoever holds it log in. The field's own
  // name is what follows an address's "?" ("https://h/cb?code").
  const std::size_t own = decoded.find_last_of("?;");
  const std::string_view field = own == std::string::npos ? std::string_view(decoded) : std::string_view(decoded).substr(own + 1);
  return log_equals_lower(field, "code") || log_credential_name(decoded);
}

bool log_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool log_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool log_number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

bool log_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
}

// How deep the quote at q sits in JSON held in strings: 0 for `"`, 1 for `\"` (JSON inside a string), 2 for
// `\\\"`, ...: the number of low one-bits of the count of backslashes before it (`\\"` is an escaped
// backslash before a plain quote). The backslashes looked at run back to the previous quote at most, so
// every backslash is counted for one quote only.
int log_quote_level(std::string_view text, std::size_t q) {
  std::size_t backslashes = 0;
  while (backslashes < q && text[q - backslashes - 1] == '\\') ++backslashes;
  int level = 0;
  for (; backslashes & 1; backslashes >>= 1) ++level;
  return level;
}

// The backslashes that belong to a quote of this level (its escapes), as written before it.
std::size_t log_quote_escapes(int level) { return level >= 63 ? 0 : (std::size_t{1} << level) - 1; }

bool log_bare_char(char c) { return log_letter(c) || log_number_char(c) || c == '_'; }

// Where an array or object value that opens at k ends: after its closing bracket, or where the string
// holding it ends (a quote above its depth `level`), or at the end of the text. Strings inside it are those
// of quotes at its depth; brackets in them do not count.
std::size_t log_json_bracket_end(std::string_view text, std::size_t k, int level) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = k; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const int at = log_quote_level(text, i);
      if (at < level) return i - log_quote_escapes(at);
      if (at == level) in_string = !in_string;
    } else if (!in_string) {
      if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && --depth == 0) {
        return i + 1;
      }
    }
  }
  return text.size();
}

// The same for text written as a script language prints its values ({'a': ['b', "c"]}): strings in either
// quote with backslash escapes, and tuples.
std::size_t log_repr_bracket_end(std::string_view text, std::size_t k) {
  std::size_t depth = 0;
  char quote = 0;
  bool escaped = false;
  for (std::size_t i = k; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[' || c == '{' || c == '(') {
      ++depth;
    } else if ((c == ']' || c == '}' || c == ')') && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// Where a string that opens with the quote at k ends: at its closing quote (one not escaped), or at the end.
std::size_t log_repr_string_end(std::string_view text, std::size_t k) {
  const char quote = text[k];
  for (std::size_t i = k + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      return i;
    }
  }
  return text.size();
}

// Masks the values of members named in single quotes, as a script language prints a mapping
// ({'password': 'x'}): a name is the text between two single quotes, a credential name followed by ":".
std::string mask_quoted_names(std::string_view text) {
  const std::size_t n = text.size();
  std::string out;
  std::size_t copied = 0;
  std::size_t p = text.find('\'');
  while (p != std::string_view::npos) {
    const std::size_t q = text.find('\'', p + 1);
    if (q == std::string_view::npos) break;
    bool masked = false;
    if (q - p - 1 <= kLogMaxName && log_credential_name(text.substr(p + 1, q - p - 1))) {
      std::size_t k = q + 1;
      while (k < n && log_json_space(text[k])) ++k;
      if (k < n && text[k] == ':') {
        ++k;
        while (k < n && log_json_space(text[k])) ++k;
        std::size_t from = k;  // the masked stretch: a string's content, or the whole value
        std::size_t to = k;
        std::size_t after = k;  // where the search for the next name goes on
        if (k < n && (text[k] == '\'' || text[k] == '"')) {
          from = k + 1;
          to = log_repr_string_end(text, k);
          after = to + 1;
        } else if (k < n && (text[k] == '[' || text[k] == '{' || text[k] == '(')) {
          to = after = log_repr_bracket_end(text, k);
        } else {
          while (to < n && log_bare_char(text[to])) ++to;
          after = to;
        }
        if (to > from || from > k) {
          out.append(text.substr(copied, from - copied));
          out += "****";
          copied = to;
          p = after < n ? text.find('\'', after) : std::string_view::npos;
          masked = true;
        }
      }
    }
    if (!masked) p = q;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string mask_credentials(std::string_view text) {
  // Every quote may open a member name, as a search for `"name" : value` anywhere would find it, so a
  // stray quote earlier in a text that is not JSON hides nothing. A name runs to the next quote when that
  // one sits at the same depth (JSON held in a string writes its quotes as \"), and the search goes on from
  // there: each quote is read once as the end of a name, and each character a bounded number of times.
  const std::size_t n = text.size();
  std::string out;
  std::size_t copied = 0;  // text before this is in out
  std::size_t p = text.find('"');
  int p_level = p == std::string_view::npos ? 0 : log_quote_level(text, p);
  while (p != std::string_view::npos) {
    const std::size_t q = text.find('"', p + 1);
    if (q == std::string_view::npos) break;
    const int level = log_quote_level(text, q);
    const std::size_t escapes = log_quote_escapes(level);
    bool masked = false;
    if (level == p_level && q - p - 1 >= escapes && q - p - 1 - escapes <= kLogMaxName) {
      std::string name(text.substr(p + 1, q - p - 1 - escapes));
      for (int pass = 0; pass <= level && name.find('\\') != std::string::npos; ++pass) name = log_json_unescape(name);
      std::size_t k = q + 1;
      if (log_credential_name(name)) {
        while (k < n && log_json_space(text[k])) ++k;
        if (k < n && text[k] == ':') {
          ++k;
          while (k < n && log_json_space(text[k])) ++k;
          // A string value opens with a quote of the name's depth: its escapes, then the quote.
          std::size_t vq = k;
          while (vq < n && vq - k < escapes && text[vq] == '\\') ++vq;
          if (vq < n && vq - k == escapes && text[vq] == '"') {
            // The value runs to the next quote at its depth or above (deeper ones are escaped inside it), or
            // to the end of the text.
            std::size_t e = text.find('"', vq + 1);
            int e_level = 0;
            while (e != std::string_view::npos && (e_level = log_quote_level(text, e)) > level) e = text.find('"', e + 1);
            out.append(text.substr(copied, vq + 1 - copied));
            out += "****";
            copied = e == std::string_view::npos ? n : e - log_quote_escapes(e_level);
            p = e == std::string_view::npos ? e : text.find('"', e + 1);
            masked = true;
          } else if (k < n && text[k] == '\'') {
            // A value in single quotes, as a lenient writer or a script language puts it.
            const std::size_t e = log_repr_string_end(text, k);
            out.append(text.substr(copied, k + 1 - copied));
            out += "****";
            copied = e;
            p = text.find('"', e);
            masked = true;
          } else if (k < n && (text[k] == '[' || text[k] == '{' || log_bare_char(text[k]))) {
            // A number, a literal, or an array or object: masked whole, whatever it holds.
            std::size_t e = k;
            if (text[k] == '[' || text[k] == '{') {
              e = log_json_bracket_end(text, k, level);
            } else {
              while (e < n && log_bare_char(text[e])) ++e;
            }
            out.append(text.substr(copied, k - copied));
            out += "****";
            copied = e;
            p = text.find('"', e);
            masked = true;
          }
        }
      }
    }
    if (masked) {
      if (p != std::string_view::npos) p_level = log_quote_level(text, p);
      continue;
    }
    p = q;
    p_level = level;
  }
  if (copied != 0) {
    out.append(text.substr(copied));
  } else {
    out = std::string(text);
  }
  return mask_quoted_names(out);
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

namespace {

bool log_header_name_char(char c) {
  return log_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string mask_header_credentials(std::string_view text) {
  // Each ":" with a header name right before it: every colon looks back over the name's characters only,
  // which hold no colon, so no character is looked at twice.
  const std::size_t n = text.size();
  std::string out;
  std::size_t copied = 0;
  for (std::size_t c = text.find(':'); c != std::string_view::npos; c = text.find(':', c + 1)) {
    std::size_t b = c;
    while (b > copied && c - b <= kLogMaxName && log_header_name_char(text[b - 1])) --b;
    const std::string_view name = text.substr(b, c - b);
    if (name.empty() || name.size() > kLogMaxName) continue;
    const bool line_start = b == 0 || text[b - 1] == '\n' || text[b - 1] == '\r';
    const bool anywhere = log_ends_with_lower(name, "cookie") || log_plain_credential_name(name);
    if (!anywhere && !(line_start && log_credential_name(name))) continue;
    std::size_t v = c + 1;
    while (v < n && (text[v] == ' ' || text[v] == '\t')) ++v;
    // A quoted value ("token: 'x'", and \"x\" in JSON held in a string) runs to its closing quote, written
    // with the same escapes; any other to the end of its line or a quote.
    std::size_t q = v;
    while (q < n && q - v <= kLogMaxName && text[q] == '\\') ++q;
    std::size_t e = v;
    if (q < n && (text[q] == '"' || text[q] == '\'')) {
      const std::size_t escapes = q - v;
      v = q + 1;
      e = v;
      for (std::size_t run = 0; e < n && text[e] != '\r' && text[e] != '\n'; ++e) {
        if (text[e] == text[q] && run == escapes) {
          e -= escapes;
          break;
        }
        run = text[e] == '\\' ? run + 1 : 0;
      }
    } else {
      while (e < n && text[e] != '\r' && text[e] != '\n' && text[e] != '"') ++e;
    }
    if (e == v) continue;
    out.append(text.substr(copied, v - copied));
    out += "****";
    copied = e;
    c = e;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

namespace {

// Whether an authority without "@" ends inside a password: "user:pa" of "user:pa/ss@host", where what
// follows its last ":" is no port number.
bool log_password_cut_short(std::string_view authority) {
  if (authority.empty() || authority.front() == '[') return false;
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == authority.size()) return false;
  for (std::size_t i = colon + 1; i < authority.size(); ++i) {
    if (authority[i] < '0' || authority[i] > '9') return true;
  }
  return false;
}

}  // namespace

namespace {

bool log_user_char(char c) {
  return log_letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '~' || c == '%' || c == '+' || c == '-';
}

// Schemes written "scheme:mailbox@host" with no "//": what follows their colon is an address, not a password.
bool log_mailbox_scheme(std::string_view word) {
  static constexpr std::string_view kSchemes[] = {"mailto", "sip", "sips", "xmpp", "acct", "im", "pres"};
  for (auto s : kSchemes) {
    if (log_equals_lower(word, s)) return true;
  }
  return false;
}

// The user-info of addresses written without a scheme ("user:pw@host", as proxies and cameras are often
// given) left out. Each run of text without blanks or quotes is one candidate: a user name (a letter first),
// ":", a password up to the run's last "@" (a password may hold "@"), and a host after it. Runs that hold
// "://" are addresses with a scheme, which without_userinfo has read already.
std::string log_without_bare_userinfo(std::string_view text) {
  const std::size_t n = text.size();
  std::string out;
  std::size_t copied = 0;
  const auto run_end = [&](std::size_t i) {
    while (i < n && !log_blank(text[i]) && text[i] != '"' && text[i] != '\'') ++i;
    return i;
  };
  for (std::size_t at = text.find('@'); at != std::string_view::npos;) {
    std::size_t begin = at;
    while (begin > 0 && !log_blank(text[begin - 1]) && text[begin - 1] != '"' && text[begin - 1] != '\'') --begin;
    const std::size_t end = run_end(at);
    const std::string_view run = text.substr(begin, end - begin);
    const std::size_t last_at = run.rfind('@');
    const std::size_t colon = run.substr(0, last_at).find(':');
    if (colon != std::string_view::npos && run.find("://") == std::string_view::npos && last_at + 1 < run.size() &&
        (log_letter(run[last_at + 1]) || (run[last_at + 1] >= '0' && run[last_at + 1] <= '9') || run[last_at + 1] == '[') &&
        colon + 1 < last_at) {
      std::size_t user = colon;
      while (user > 0 && log_user_char(run[user - 1])) --user;
      if (user < colon && (log_letter(run[user]) || run[user] == '_') && !log_mailbox_scheme(run.substr(user, colon - user))) {
        out.append(text.substr(copied, begin + user - copied));
        copied = begin + last_at + 1;
      }
    }
    at = end < n ? text.find('@', end) : std::string_view::npos;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string without_userinfo(std::string_view text) {
  // A scheme, "//", then an authority whose last "@" ends the user-info (a password may hold "@").
  const std::size_t n = text.size();
  if (text.find('@') == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t copied = 0;
  std::size_t from = 0;
  // The stretch without blanks or quotes last looked through for a password's "@", and the last "@" in it.
  std::size_t run_end = 0;
  std::size_t run_at = std::string_view::npos;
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
    if (scheme && at == std::string_view::npos && end < n && !log_blank(text[end]) &&
        log_password_cut_short(text.substr(start, end - start))) {
      // A password holding "/", "?" or "#" as typed: the user-info runs to the last "@" before the next blank
      // or quote. Later addresses in the same stretch reuse what this look found.
      if (end >= run_end) {
        run_at = std::string_view::npos;
        std::size_t r = end;
        for (; r < n && !log_blank(text[r]) && text[r] != '"' && text[r] != '\''; ++r) {
          if (text[r] == '@') run_at = r;
        }
        run_end = r;
      }
      if (run_at != std::string_view::npos && run_at >= end) {
        at = run_at;
        end = at + 1;
      }
    }
    if (scheme && at != std::string_view::npos) {
      out.append(text.substr(copied, start - copied));
      copied = at + 1;
    }
    // A "://" may begin at the authority's last character (its ":"), never earlier.
    from = std::max(pos + 1, end > start ? end - 1 : end);
  }
  if (copied == 0) return log_without_bare_userinfo(text);
  out.append(text.substr(copied));
  return log_without_bare_userinfo(out);
}

namespace {

// Bytes that may start a character escape_controls writes as an escape: the controls, and the leads of C1
// controls (0xC2), of the Arabic letter mark (0xD8) and of the separators and direction characters (0xE2).
bool log_may_escape(unsigned char c) { return c < 0x20 || c == 0x7f || c == 0xC2 || c == 0xD8 || c == 0xE2; }

}  // namespace

std::string escape_controls(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && !log_may_escape(static_cast<unsigned char>(text[first]))) ++first;
  if (first == text.size()) return std::string(text);
  std::string out(text.substr(0, first));
  out.reserve(text.size() + 16);
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = first; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A character outside ASCII stays as written (bytes that are no UTF-8 too), unless it breaks the line
      // or turns the direction of what follows.
      const std::size_t from = i;
      const char32_t cp = next_utf8_character(text, i);
      if (breaks_text(cp) || turns_direction(cp)) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xf];
      } else {
        out.append(text.substr(from, i - from));
      }
      continue;
    }
    ++i;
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

}  // namespace velquist::vlog
