#pragma once
// What the application shell needs of the gauge picker before the gauges exist: the class-wide list of
// gauge types the picker leaves out. The application sets it once, before any screen exists.
#include <string>
#include <vector>

namespace velquist {

class GaugeSelectionView {
 public:
  // Gauge type names the picker does not offer ("Video" on Android and iOS).
  static inline std::vector<std::string> hidden_gauges{};
};

}  // namespace velquist
