#include "util/json.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace velquist::json {

namespace {

// Escapes raw control characters that appear inside string literals; everything else is unchanged.
std::string escape_controls_in_strings(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    auto uc = static_cast<unsigned char>(c);
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      } else if (uc < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", uc);
        out += buf;
        continue;
      }
    } else if (c == '"') {
      in_string = true;
    }
    out += c;
  }
  return out;
}

bool needs_escaping(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

}  // namespace

Json parse_lenient(std::string_view text) {
  if (needs_escaping(text)) {
    return Json::parse(escape_controls_in_strings(text));
  }
  return Json::parse(text);
}

std::optional<Json> try_parse_lenient(std::string_view text) {
  try {
    return parse_lenient(text);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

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

void write_file_atomic(const std::filesystem::path& path, std::string_view text, FileAccess access) {
  namespace fs = std::filesystem;
  auto dir = path.parent_path();
  if (!dir.empty()) fs::create_directories(dir);

  // A name of its own for every call, so concurrent writers never share a temporary file.
  static std::atomic<unsigned long long> counter{0};
  auto tmp = path;
  tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++counter);
  const auto fail = [&](const std::string& what, int err) {
    ::unlink(tmp.c_str());
    throw std::runtime_error(what + " " + tmp.string() + ": " + std::strerror(err));
  };
  int fd;
  do {
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, access == FileAccess::OwnerOnly ? 0600 : 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      fail("cannot write", err);
    }
    done += static_cast<std::size_t>(n);
  }
  // On disk before it replaces the old file: a power cut leaves the old content or the new one.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    fail("cannot flush", err);
  }
  if (::close(fd) != 0) fail("cannot write", errno);

  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot replace " + path.string() + ": " + ec.message());
  }
  // The rename itself is on disk once the folder is. The new content is in place already; a folder
  // that cannot be flushed (some file systems refuse) changes nothing for the caller.
  const std::string folder = dir.empty() ? std::string(".") : dir.string();
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::optional<double> as_double(const Json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

std::optional<long long> as_whole(const Json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_unsigned()) return static_cast<long long>(v.get<unsigned long long>());
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d == static_cast<double>(static_cast<long long>(d))) return static_cast<long long>(d);
  }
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
  out = it->is_number_float() ? static_cast<long long>(it->get<double>()) : it->get<long long>();
  return true;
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
