#include "datastore/lap_splitter.h"

#include <algorithm>
#include <cmath>

namespace velquist {

namespace {

// A merged row may trail the newest sample it holds by a stream interval or so.
constexpr double kRowSlack = 0.1;
// A first lap whose ElapsedTime starts later than this (or the window) began before the recording.
constexpr double kPartialAfter = 1.0;

bool changed(const std::optional<double>& now, const std::optional<double>& before) {
  return now && before && *now != *before;
}

// A lap number as stored (none for a value no long long holds).
std::optional<long long> lap_number(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double whole = std::trunc(value);
  if (whole < -9.2e18 || whole > 9.2e18) return std::nullopt;
  return static_cast<long long>(whole);
}

}  // namespace

double LapSplitter::window_for_rates(const std::vector<int>& rates) {
  double slowest = 0;
  for (int rate : rates) slowest = std::max(slowest, 1.0 / static_cast<double>(rate > 0 ? rate : 1));
  if (rates.empty()) slowest = 1.0;
  return 1.5 * slowest + kRowSlack;
}

bool LapSplitter::within(const std::optional<double>& from, const std::optional<double>& to) const {
  return from && to && *to >= *from && *to - *from <= window_;
}

void LapSplitter::settle_pending(const std::optional<double>& now) {
  if (!pending_) return;
  // Without a clock the crossing's own row gives the time.
  if (boundary_ && within(boundary_->time, now)) return;
  laps_.push_back(*pending_);
  pending_.reset();
}

void LapSplitter::feed(const LapRow& row) {
  const std::optional<double> now = row.interval ? std::optional<double>(*row.interval / 1000.0) : std::nullopt;
  if (now && last_time_ && *now < *last_time_) {
    // The logger's clock started again: windows measured on the old one end here.
    candidate_.reset();
    if (boundary_) boundary_->time.reset();
  }
  last_time_ = now;
  if (candidate_ && !within(candidate_->time, now)) candidate_.reset();
  settle_pending(now);

  const std::optional<long long> lap = row.current_lap ? lap_number(*row.current_lap) : std::nullopt;
  const bool other_signal = changed(row.lap_count, prev_count_) || changed(row.lap_time, prev_lap_time_) ||
                            (row.elapsed_time && prev_elapsed_ && *row.elapsed_time < *prev_elapsed_);
  if (row.elapsed_time && !first_elapsed_) first_elapsed_ = row.elapsed_time;

  if (lap && !current_) {
    // The first lap number: the rows before it (a slow channel not yet sampled) are of this lap.
    const std::int64_t first = unkeyed_first_.value_or(row.sample_id);
    relabels_.push_back({first, row.sample_id, *lap});
    current_ = lap;
    seen_lap_ = true;
    segment_first_ = first;
    // A lap past the first that shows more than the window of ElapsedTime began before the recording.
    const double threshold = std::max(window_, kPartialAfter);
    segment_partial_ = *lap >= 1 && (!first_elapsed_ || *first_elapsed_ * 60.0 > threshold);
  } else if (lap && current_ && *lap != *current_) {
    // A crossing: it began at the first row that showed it.
    const Signal start = candidate_ ? *candidate_ : Signal{row.sample_id, now};
    candidate_.reset();
    relabels_.push_back({start.id, row.sample_id, *lap});
    if (pending_) {
      laps_.push_back(*pending_);
      pending_.reset();
    }
    pending_ = SplitLap{*current_, segment_first_, std::nullopt, segment_partial_};
    boundary_ = start;
    current_ = lap;
    segment_first_ = start.id;
    segment_partial_ = false;
  } else if (other_signal && current_) {
    // Shown by a faster channel: a crossing if CurrentLap follows within the window. A channel that shows
    // the last crossing late is no new one.
    const bool late = boundary_ && (boundary_->id == row.sample_id || within(boundary_->time, now));
    if (!late && !candidate_) candidate_ = Signal{row.sample_id, now};
  } else if (!current_ && !unkeyed_first_) {
    unkeyed_first_ = row.sample_id;
  }
  // The lap a crossing ended takes the LapTime that crossing brought: the newest within the window.
  if (pending_ && row.lap_time) pending_->lap_time = row.lap_time;

  if (row.lap_count) prev_count_ = row.lap_count;
  if (row.lap_time) prev_lap_time_ = row.lap_time;
  if (row.elapsed_time) prev_elapsed_ = row.elapsed_time;
}

void LapSplitter::finish() {
  if (pending_) {
    laps_.push_back(*pending_);
    pending_.reset();
  }
  if (current_) {
    laps_.push_back(SplitLap{*current_, segment_first_, std::nullopt, segment_partial_});
    current_.reset();
  }
  candidate_.reset();
  boundary_.reset();
}

std::vector<SplitLap> LapSplitter::take_laps() {
  std::vector<SplitLap> out;
  out.swap(laps_);
  return out;
}

std::vector<LapRelabel> LapSplitter::take_relabels() {
  std::vector<LapRelabel> out;
  out.swap(relabels_);
  return out;
}

}  // namespace velquist
