#pragma once
// Tick positions of a chart axis, in axis units (log10 units on a logarithmic axis).
#include <vector>

namespace velquist::graph {

struct Ticks {
  std::vector<double> major;
  std::vector<double> minor;
};

// major: distance between major ticks (0: none); minor: tick intervals per major interval (0 or 1: none).
// Ticks start at the lower bound, not at a multiple of the step.
Ticks linear_ticks(double major, double minor, double lower, double upper);

// Decade ticks between lower and upper (both > 0); positions are in log10 units. Without minor ticks every
// tick counts as a minor one, so no labels are drawn for it.
Ticks log_ticks(double major, double minor, double lower, double upper);

inline Ticks axis_ticks(double major, double minor, bool log, double lower, double upper) {
  return log ? log_ticks(major, minor, lower, upper) : linear_ticks(major, minor, lower, upper);
}

}  // namespace velquist::graph
