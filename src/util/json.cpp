#include "util/json.h"

#include "util/system_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velquist::json {

namespace {

// The UTF-16 unit of the four hex digits at text[at], when there are four.
std::optional<unsigned> json_hex_unit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned unit = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool json_high_half(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool json_low_half(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with what strict JSON refuses inside string literals made readable, everything else unchanged:
// raw control characters escaped, and the escape of half a character (a surrogate without its other half, as
// a logger's writer may make of a byte it cannot encode) written as the escape of U+FFFD. A pair of escapes
// stays, so it still reads as its one character.
// `widened`, when given, gets the index of each raw control character written as an escape: the only bytes
// whose length the rewriting changes.
std::string lenient_json_text(std::string_view text, std::vector<std::size_t>* widened = nullptr) {
  std::string out;
  out.reserve(text.size() + 8);
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      if (widened) widened->push_back(i);
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += buf;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    // An escape: two characters, or a \u escape whose digits follow as plain characters.
    const char e = text[i + 1];
    const std::optional<unsigned> unit = e == 'u' ? json_hex_unit(text, i + 2) : std::nullopt;
    if (!unit || !(json_high_half(*unit) || json_low_half(*unit))) {
      out += c;
      out += e;
      ++i;
      continue;
    }
    if (json_high_half(*unit) && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
      const std::optional<unsigned> low = json_hex_unit(text, i + 8);
      if (low && json_low_half(*low)) {
        out.append(text.substr(i, 12));
        i += 11;
        continue;
      }
    }
    out += "\\ufffd";
    i += 5;
  }
  return out;
}

// What one pass over the text finds: whether raw control characters stand inside strings, and whether
// arrays and objects nest deeper than MAX_DEPTH (where, as a byte offset).
struct JsonTextScan {
  bool controls = false;
  bool surrogates = false;  // a \u escape of a surrogate stands in a string (a pair, or half of one)
  std::optional<std::size_t> too_deep_at;
};

JsonTextScan scan_json_text(std::string_view text) {
  JsonTextScan scan;
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x20) scan.controls = true;
    if (in_string) {
      if (escaped) {
        escaped = false;
        if (c == 'u' && i + 2 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 'D') &&
            std::strchr("89abcdefABCDEF", text[i + 2]) != nullptr && text[i + 2] != '\0') {
          scan.surrogates = true;
        }
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > MAX_DEPTH) {
        scan.too_deep_at = i;
        return scan;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return scan;
}

// The byte (counted from 1, as the parser counts) of the given text that the parser's `byte` in its
// rewritten form (lenient_json_text) stands for: each raw control character there took six bytes for one.
std::size_t json_given_byte(std::string_view text, std::size_t rewritten_byte) {
  if (rewritten_byte == 0) return 0;
  std::vector<std::size_t> widened;
  lenient_json_text(text, &widened);
  const std::size_t at = rewritten_byte - 1;  // from 0
  std::size_t extra = 0;                      // bytes the escapes before `at` added
  for (const std::size_t i : widened) {
    const std::size_t start = i + extra;
    if (at < start) break;
    if (at < start + 6) return i + 1;  // inside the escape of this character
    extra += 5;
  }
  return at - extra + 1;
}

// What the parser's message says of the fault, without the text it quotes. Its form is
// "[json.exception.parse_error.101] parse error at line 1, column 14: <what>", and <what> quotes the last token
// read as "; last read: '<token>'", after which only the name of what it expected may follow.
std::string json_fault_kind(const Json::exception& e) {
  // "number overflow parsing '<number>'": the number, as written, may be a secret too.
  if (e.id == 406) return "a number too large";
  const std::string_view what = e.what();
  const std::size_t colon = what.find(": ");
  const std::string_view message = colon == std::string_view::npos ? what : what.substr(colon + 2);
  if (dynamic_cast<const Json::parse_error*>(&e) == nullptr) {
    // No parse error: its text names the library's types, and anything it quotes is cut off.
    return std::string(message.substr(0, message.find('\'')));
  }
  constexpr std::string_view LAST_READ = "; last read: '";
  const std::size_t quoted = message.find(LAST_READ);
  if (quoted == std::string_view::npos) return std::string(message);
  std::string kind(message.substr(0, quoted));
  // The names the parser gives what it expected: only one of them is taken from after the quote.
  static constexpr std::string_view EXPECTED[] = {
      "end of input", "value",         "string literal", "number literal", "true literal", "false literal",
      "null literal", "'['",           "'{'",            "']'",            "'}'",          "':'",
      "','",          "'[', '{', or a literal",
  };
  for (const std::string_view name : EXPECTED) {
    const std::string tail = "'; expected " + std::string(name);
    if (what.size() >= tail.size() && what.substr(what.size() - tail.size()) == tail) {
      kind += "; expected ";
      kind += name;
      break;
    }
  }
  return kind;
}

}  // namespace

Json parse_lenient(std::string_view text) {
  const JsonTextScan scan = scan_json_text(text);
  if (scan.too_deep_at) {
    // A value nested this deep is no message or file of ours; building it could exhaust the stack.
    throw Json::parse_error::create(101, *scan.too_deep_at + 1,
                                    "arrays and objects nested deeper than " + std::to_string(MAX_DEPTH) + " levels",
                                    nullptr);
  }
  const bool rewritten = scan.controls || scan.surrogates;
  // Every failure leaves with a text that quotes nothing of the input: its callers log and show it.
  try {
    return rewritten ? Json::parse(lenient_json_text(text)) : Json::parse(text);
  } catch (const Json::parse_error& e) {
    throw Json::parse_error::create(e.id, rewritten ? json_given_byte(text, e.byte) : e.byte, json_fault_kind(e),
                                    nullptr);
  } catch (const Json::exception& e) {
    // A number too large for a double (out_of_range 406) is no JSON the program can read either.
    throw Json::parse_error::create(101, 0, json_fault_kind(e), nullptr);
  }
}

std::string parse_failure(const Json::exception& e) {
  const auto* parse = dynamic_cast<const Json::parse_error*>(&e);
  std::string kind = json_fault_kind(e);
  if (!parse || parse->byte == 0) return kind;
  return "at byte " + std::to_string(parse->byte) + ": " + kind;
}

namespace {

std::string json_byte_count(std::size_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

}  // namespace

std::string unshown_line(std::string_view text) { return "a line of " + json_byte_count(text.size()); }

std::string unshown_json(const Json& value, std::string_view text) {
  return std::string("a JSON ") + value.type_name() + " of " + json_byte_count(text.size());
}

std::optional<Json> try_parse_lenient(std::string_view text) {
  try {
    return parse_lenient(text);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::size_t ValueCounter::feed(std::string_view piece) {
  if (over()) return count_;
  for (const char c : piece) {
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
      continue;
    }
    const bool bare = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                      c == '+' || c == '.';
    if (c == '"' || c == '[' || c == '{' || (bare && !in_bare_)) {
      in_string_ = c == '"';
      if (++count_ > stop_after_) return count_;
    }
    in_bare_ = bare;
  }
  return count_;
}

std::size_t count_values(std::string_view text, std::size_t stop_after) { return ValueCounter(stop_after).feed(text); }

std::string to_wire(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

Json sorted(const Json& value) {
  if (value.is_object()) {
    std::vector<std::string> keys;
    keys.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    for (const auto& k : keys) out[k] = sorted(value.at(k));
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(sorted(v));
    return out;
  }
  return value;
}

std::string to_file(const Json& value) {
  return sorted(value).dump(2, ' ', true, Json::error_handler_t::replace);
}

namespace {

// A name of its own for every call beside the target, so concurrent writers never share a temporary file.
std::filesystem::path atomic_write_temp_path(const std::filesystem::path& path) {
  static std::atomic<unsigned long long> counter{0};
  auto tmp = path;
  tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++counter);
  return tmp;
}

// Flushes the written temporary file to disk, renames it over the target and flushes the folder.
void atomic_write_finish(const std::filesystem::path& tmp, int fd, const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  // On disk before it replaces the old file: a power cut leaves the old content or the new one.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot flush " + tmp.string() + ": " + system_error_text(err));
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot write " + tmp.string() + ": " + system_error_text(err));
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot replace " + path.string() + ": " + system_error_text(ec));
  }
  // The rename itself is on disk once the folder is. The new content is in place already; a folder
  // that cannot be flushed (some file systems refuse) changes nothing for the caller.
  const auto dir = path.parent_path();
  const std::string folder = dir.empty() ? std::string(".") : dir.string();
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

int atomic_write_create_temp(const std::filesystem::path& tmp, FileAccess access) {
  int fd;
  do {
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, access == FileAccess::OwnerOnly ? 0600 : 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw std::runtime_error("cannot write " + tmp.string() + ": " + system_error_text(errno));
  return fd;
}

}  // namespace

void write_file_atomic(const std::filesystem::path& path, std::string_view text, FileAccess access) {
  namespace fs = std::filesystem;
  auto dir = path.parent_path();
  if (!dir.empty()) fs::create_directories(dir);

  const auto tmp = atomic_write_temp_path(path);
  const int fd = atomic_write_create_temp(tmp, access);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error("cannot write " + tmp.string() + ": " + system_error_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  atomic_write_finish(tmp, fd, path);
}

void write_file_atomic(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write) {
  const auto tmp = atomic_write_temp_path(path);
  ::close(atomic_write_create_temp(tmp, FileAccess::Shared));
  try {
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("cannot write " + tmp.string());
      write(out);
      out.close();
      if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  // The stream is closed; a descriptor of its own flushes what it wrote.
  const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot flush " + tmp.string() + ": " + system_error_text(err));
  }
  atomic_write_finish(tmp, fd, path);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

namespace {

// What a path that is no regular file is, for the text of a refusal.
std::string json_file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::string read_small_file(const std::filesystem::path& path, std::size_t limit) {
  const auto refuse_size = [&](unsigned long long size) {
    return FileRefused(path.string() + " holds " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(limit) + " it may hold");
  };
  // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device may act on it.
  struct stat seen {};
  if (::stat(path.c_str(), &seen) != 0) throw std::runtime_error("cannot read " + path.string() + ": " + system_error_text(errno));
  if (!S_ISREG(seen.st_mode)) throw FileRefused(path.string() + " is " + json_file_kind(seen.st_mode) + ", not a file");
  if (static_cast<unsigned long long>(seen.st_size) > limit) throw refuse_size(static_cast<unsigned long long>(seen.st_size));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw std::runtime_error("cannot read " + path.string() + ": " + system_error_text(errno));
  std::string text;
  try {
    // What was opened is checked again: the path may have been replaced meanwhile.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) throw std::runtime_error("cannot read " + path.string() + ": " + system_error_text(errno));
    if (!S_ISREG(opened.st_mode)) throw FileRefused(path.string() + " is " + json_file_kind(opened.st_mode) + ", not a file");
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(opened.st_size), limit) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == text.size()) {
        // A file that grows while it is read is read up to one byte past the limit, no further.
        if (text.size() > limit) throw refuse_size(got);
        text.resize(std::min(text.size() * 2, limit + 1));
      }
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("cannot read " + path.string() + ": " + system_error_text(errno));
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return text;
}

std::optional<double> as_double(const Json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

std::optional<long long> as_whole_number(double d) {
  // The range first: converting a double outside it (or NaN) to long long is undefined.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(d >= -kLimit && d < kLimit)) return std::nullopt;
  const auto whole = static_cast<long long>(d);
  if (static_cast<double>(whole) != d) return std::nullopt;
  return whole;
}

std::optional<long long> as_whole(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) return as_whole_number(v.get<double>());
  return std::nullopt;
}

bool read_field(const Json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_field(const Json& obj, const char* key, long long& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return false;
  if (it->is_boolean()) {
    out = it->get<bool>() ? 1 : 0;
    return true;
  }
  if (!it->is_number()) return false;
  if (it->is_number_float()) {
    // Toward zero, as before; a real that no long long holds is not taken.
    const double d = std::trunc(it->get<double>());
    const auto whole = as_whole_number(d);
    if (!whole) return false;
    out = *whole;
    return true;
  }
  if (const auto whole = as_whole(*it)) {
    out = *whole;
    return true;
  }
  return false;
}

bool read_field(const Json& obj, const char* key, int& out) {
  long long v = out;
  if (!read_field(obj, key, v)) return false;
  out = static_cast<int>(v);
  return true;
}

bool read_field(const Json& obj, const char* key, double& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return false;
  out = it->get<double>();
  return true;
}

bool read_field(const Json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return false;
  if (it->is_boolean()) {
    out = it->get<bool>();
    return true;
  }
  if (it->is_number()) {
    out = it->get<double>() != 0;
    return true;
  }
  return false;
}

}  // namespace velquist::json
