/*
 * Parses palettes of hex texts and hands their colours to keys through one process-wide map behind
 * a mutex. A lookup that misses takes the instance's current palette entry, stores it and moves
 * the index on, all under that lock. Assigning in order is a run of such lookups with the results
 * dropped.
 */
#include "util/colorsequence.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace velquist {

const std::vector<std::string> DEFAULT_COLOR_SEQUENCE = {"A0A0A0", "8A00B8", "3366FF", "F5B800",
                                                         "8AB800", "f45b5b", "ff0066"};

namespace {

// Lives for the whole process; keys are never forgotten, so a lap selected again keeps its colour.
struct SharedColorMap {
  std::mutex mutex;
  std::map<std::string, Rgba, std::less<>> colors;
};

SharedColorMap& shared_map() {
  static SharedColorMap* map = new SharedColorMap;  // never destroyed: gauges may ask during shutdown
  return *map;
}

}  // namespace

ColorSequence::ColorSequence(const std::vector<std::string>& colors) {
  // get_color indexes the palette and takes a remainder by its size, so it needs one entry.
  if (colors.empty()) throw std::invalid_argument("colour sequence without colours");
  colors_.reserve(colors.size());
  for (const auto& hex : colors) {
    std::string_view digits = hex;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    if (digits.size() != 6) throw std::invalid_argument("bad palette colour: " + hex);
    colors_.push_back(get_color_from_hex(digits));
  }
}

void ColorSequence::assign_in_order(const std::vector<std::string>& keys) {
  for (const auto& key : keys) get_color(key);
}

void ColorSequence::forget_all_keys() {
  auto& map = shared_map();
  std::lock_guard lock(map.mutex);
  map.colors.clear();
}

Rgba ColorSequence::get_color(std::string_view key) {
  auto& map = shared_map();
  std::lock_guard lock(map.mutex);
  if (auto it = map.colors.find(key); it != map.colors.end()) return it->second;
  const Rgba color = colors_[color_index_];
  map.colors.emplace(std::string(key), color);
  // Reached by new keys only; with seven colours index 6 wraps to 0, so colours repeat.
  color_index_ = (color_index_ + 1) % colors_.size();
  return color;
}

}  // namespace velquist
