#pragma once
// Platform predicates and small text, file and number helpers shared by every part of the program.
// Predicates that need the window (screen size, density) take its figures here; the UI library has
// argument-free forms that read the application window.
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

enum class SizeUnit { BYTES = 1, KB = 2, MB = 3, GB = 4 };

bool is_android();
bool is_ios();
bool is_mobile_platform();
bool is_macosx();
// Not mobile, and the machine type the operating system reports begins with "arm".
bool is_raspberry_pi();

// Fewer than 1024 x 576 pixels in all.
constexpr int kSmallScreenPixels = 1024 * 576;
bool is_small_screen(int width, int height);
// One density-independent unit is 2 pixels or more.
bool is_small_form_factor(double pixels_per_dp);
// "horizontal" when wider than tall, else "vertical" (a square is "vertical"); reversed on request.
std::string get_window_orientation(int width, int height, bool reverse_orientation = false);

// Line feeds and carriage returns removed, then surrounding blanks trimmed.
std::string strip_whitespace(std::string_view text);

// Every character before the extension that is not an ASCII letter, digit or '-' becomes '_' (path
// separators too, so the result names a file inside the caller's folder); the extension, from the last '.'
// of the last component (leading dots excepted), is kept when it is 1-8 ASCII letters or digits, one a letter.
std::string sanitize_filename(std::string_view name);

// The file name with its extension when path names an existing file, else "".
std::string extract_base_file_name(const std::string& path);
// The absolute folder of path when it names an existing file, else "".
std::string extract_path(const std::string& path);

double convert_size_unit(double size_in_bytes, SizeUnit unit);

// Removes, walking from the second element, every element smaller than the one now before it, so
// the list becomes non-decreasing. Changes the list in place and returns it.
template <typename T>
std::vector<T>& remove_decreasing_numbers(std::vector<T>& values) {
  if (values.empty()) return values;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (!(values[i] < values[kept - 1])) values[kept++] = values[i];
  }
  values.resize(kept);
  return values;
}

}  // namespace velquist
