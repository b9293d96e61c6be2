#pragma once
// An equal-width histogram: bins between the smallest and the largest of a set of values, each bin
// holding the values from its lower bound (included) up to its upper bound (excluded); values at or above
// the last upper bound count in the last one. Counts can then follow single values in and out.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velquist {

class HistogramException : public std::runtime_error {
 public:
  HistogramException() : std::runtime_error("") {}
  using std::runtime_error::runtime_error;
};

class Histogram {
 public:
  using Bins = std::pair<std::vector<long long>, std::vector<double>>;  // counts, upper bounds

  // Builds the bins from the values; no value for an empty list (the bins stay as they were).
  std::optional<Bins> generate_histogram(std::vector<double> values, std::size_t bin_count);
  // The bin holding the value. Throws HistogramException "Histogram value out of range: v min, max: lo,hi"
  // for a value below the first bin, or when there are no bins.
  std::size_t select_bin(double value) const;
  // One more / one less in the value's bin. Throw like select_bin; a count that cannot change because
  // the bins are missing throws without a message.
  Bins append_histogram(double value);
  Bins remove_histogram(double value);

  const std::vector<long long>& bin_counts() const { return bin_counts_; }
  const std::vector<double>& bin_maxes() const { return bin_maxes_; }
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  // Every count back to 0, the bins kept.
  void reset_counts();

 private:
  void change(double value, long long by);

  std::vector<long long> bin_counts_;
  std::vector<double> bin_maxes_;
  double minimum_ = 0, maximum_ = 0;
};

}  // namespace velquist
