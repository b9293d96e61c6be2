/*
 * Answers platform questions, mostly fixed at compile time, and offers small helpers for window
 * shape, text, file names and sizes. The file lookups use the error-code forms of the filesystem
 * calls, so a path that cannot be examined gives an empty string. The file name cleaner first
 * finds where the extension starts, then rewrites only what stands before it.
 */
#include "util/utils.h"

#include <QtGlobal>

#include <filesystem>
#include <system_error>

#if !defined(Q_OS_WIN)
#include <sys/utsname.h>
#endif

namespace velquist {

bool is_android() {
#ifdef Q_OS_ANDROID
  return true;
#else
  return false;
#endif
}

bool is_ios() {
#ifdef Q_OS_IOS
  return true;
#else
  return false;
#endif
}

bool is_mobile_platform() { return is_android() || is_ios(); }

bool is_macosx() {
#ifdef Q_OS_MACOS
  return true;
#else
  return false;
#endif
}

bool is_raspberry_pi() {
  // Phones and tablets can report ARM machine types too, so they are ruled out before the system
  // is asked.
  if (is_mobile_platform()) return false;
#if defined(Q_OS_WIN)
  return false;
#else
  struct utsname info {};
  if (uname(&info) != 0) return false;
  return std::string_view(info.machine).substr(0, 3) == "arm";
#endif
}

bool is_small_screen(int width, int height) {
  // Widened before the multiplication, so large sizes cannot overflow int. A window of exactly
  // 1024 x 576 is not small.
  return static_cast<long long>(width) * height < kSmallScreenPixels;
}

bool is_small_form_factor(double pixels_per_dp) { return pixels_per_dp >= 2.0; }

std::string get_window_orientation(int width, int height, bool reverse_orientation) {
  bool horizontal = width > height;
  // The flip comes after the comparison, so a square, "vertical" by itself, reads "horizontal"
  // when reversed.
  if (reverse_orientation) horizontal = !horizontal;
  return horizontal ? "horizontal" : "vertical";
}

std::string strip_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Line breaks go first and leave no space behind: "a\r\nb" becomes "ab", and in "a \n" the
    // blank then stands at the end and is trimmed.
    if (c != '\n' && c != '\r') out += c;
  }
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
  std::size_t b = 0, e = out.size();
  while (b < e && blank(out[b])) ++b;
  while (e > b && blank(out[e - 1])) --e;
  return out.substr(b, e - b);
}

namespace {

// Length of the UTF-8 sequence that starts with this byte; 1 for a stray byte.
std::size_t utf8_length(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  // F0 to F4 have already returned, so a value above EF here is F5 or more, which starts no
  // character.
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Whether the text after a dot reads as a file type: a few ASCII letters and digits, a letter among them.
// The dots of a date or a number in a name start none: "17.12.2026 - 1" becomes "17_12_2026_-_1".
bool reads_as_extension(std::string_view text) {
  constexpr std::size_t MAX_EXTENSION_LENGTH = 8;
  if (text.empty() || text.size() > MAX_EXTENSION_LENGTH) return false;
  bool letter = false;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && !(c >= '0' && c <= '9')) return false;
    letter = letter || alpha;
  }
  return letter;
}

}  // namespace

std::string sanitize_filename(std::string_view name) {
  // The extension starts at the last dot of the last component, not counting leading dots.
  std::size_t component = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (is_separator(name[i])) component = i + 1;
  }
  std::size_t first = component;
  while (first < name.size() && name[first] == '.') ++first;
  // The last dot counts only when it lies in the last component and after its leading dots. In
  // "a.b/c" it lies before the component, so the whole name is rewritten to "a_b_c"; ".log"
  // becomes "_log".
  std::size_t dot = name.rfind('.');
  std::size_t split = (dot != std::string_view::npos && dot >= first && reads_as_extension(name.substr(dot + 1)))
                          ? dot
                          : name.size();

  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < split;) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (ok) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // One character, however many bytes it takes, becomes one '_'.
    std::size_t len = utf8_length(c);
    // A sequence that would run past the split or lacks a continuation byte advances by one byte,
    // so each stray byte gets its own '_'.
    bool valid = i + len <= split;
    for (std::size_t k = 1; valid && k < len; ++k) {
      valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    }
    out += '_';
    i += valid ? len : 1;
  }
  // Without an extension split equals the size and this adds nothing. "My Song.mp3" splits at 7
  // and gives "My_Song.mp3".
  out.append(name.substr(split));
  return out;
}

std::string extract_base_file_name(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  // A folder is not a regular file, so it gives "" just as a missing path does.
  if (path.empty() || !std::filesystem::is_regular_file(p, ec)) return "";
  return p.filename().string();
}

std::string extract_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (path.empty() || !std::filesystem::is_regular_file(p, ec)) return "";
  // A relative path is completed from the working directory at the time of the call; ".." parts
  // and symbolic links are not resolved.
  auto abs = std::filesystem::absolute(p, ec);
  if (ec) return "";
  return abs.parent_path().string();
}

double convert_size_unit(double size_in_bytes, SizeUnit unit) {
  switch (unit) {
    case SizeUnit::KB:
      return size_in_bytes / 1024.0;
    case SizeUnit::MB:
      return size_in_bytes / 1048576.0;
    case SizeUnit::GB:
      return size_in_bytes / 1073741824.0;
    // Leaves the switch for the final return, which hands the size back unconverted.
    case SizeUnit::BYTES:
      break;
  }
  return size_in_bytes;
}

}  // namespace velquist
