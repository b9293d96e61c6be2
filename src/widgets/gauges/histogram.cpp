/*
 * Counts values in bins of equal width and finds the bin of a value by binary search.
 * generate_histogram has to run first: it sets the range, the upper bounds and the counts that the
 * other methods work on. Single values then change the counts through change, while the bounds
 * stay fixed until the next generation.
 */
#include "widgets/gauges/histogram.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>

namespace velquist {

std::optional<Histogram::Bins> Histogram::generate_histogram(std::vector<double> values, std::size_t bin_count) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  minimum_ = values.front();
  maximum_ = values.back();
  const double width = (maximum_ - minimum_) / double(bin_count);
  bin_maxes_.assign(bin_count, 0.0);
  // Values from 0 to 10 in 5 bins give the upper bounds 2, 4, 6, 8 and 10. select_bin reads these,
  // so they must be complete before the counting starts.
  for (std::size_t i = 0; i < bin_count; ++i) bin_maxes_[i] = minimum_ + double(i + 1) * width;
  bin_counts_.assign(bin_count, 0);
  for (double v : values) bin_counts_[select_bin(v)] += 1;
  return Bins{bin_counts_, bin_maxes_};
}

std::size_t Histogram::select_bin(double value) const {
  const std::size_t n = bin_maxes_.size();
  // Signed, because last becomes -1 when there are no bins or the value lies below the first one.
  // With the bounds 2, 4, 6, 8, 10, the value 5 is found at once in bin 2, while 10 runs off the
  // upper end and is caught after the loop.
  long long first = 0, last = static_cast<long long>(n) - 1;
  std::size_t mid = 0;
  double lower = minimum_, upper = maximum_;
  while (first <= last) {
    mid = static_cast<std::size_t>((first + last) / 2);
    upper = bin_maxes_[mid];
    lower = mid == 0 ? minimum_ : bin_maxes_[mid - 1];
    if (value >= upper) {
      first = static_cast<long long>(mid) + 1;
    } else if (value < lower) {
      last = static_cast<long long>(mid) - 1;
    } else {
      return mid;
    }
  }
  // Past the top: the last bin.
  if (n > 0 && value >= bin_maxes_[mid]) return mid;
  throw HistogramException(fmt::format("Histogram value out of range: {} min, max: {},{}", value, lower, upper));
}

void Histogram::change(double value, long long by) {
  if (bin_counts_.empty()) throw HistogramException();
  bin_counts_[select_bin(value)] += by;
}

Histogram::Bins Histogram::append_histogram(double value) {
  change(value, 1);
  return {bin_counts_, bin_maxes_};
}

Histogram::Bins Histogram::remove_histogram(double value) {
  change(value, -1);
  return {bin_counts_, bin_maxes_};
}

void Histogram::reset_counts() { std::fill(bin_counts_.begin(), bin_counts_.end(), 0); }

}  // namespace velquist
