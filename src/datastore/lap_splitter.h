#pragma once
// Splits a session's rows into laps, whatever rates the lap channels run at. A logger updates CurrentLap,
// LapCount, LapTime and ElapsedTime at the same crossing, but each channel is sampled at its own rate, and
// a stored row holds each channel's last value: a channel at 1 Hz shows the crossing up to a second after
// one at 10 Hz. A lap therefore begins at the first row that shows its crossing (ElapsedTime restarting,
// LapTime, LapCount or CurrentLap changing), provided CurrentLap shows the same crossing within the window
// (how long the slowest lap channel may lag); its number is the CurrentLap value that crossing brings, and
// the time of the lap it ends is the LapTime that crossing brings (read once the window has passed). A
// LapTime change that no CurrentLap change follows within the window (the finish of a stage) begins no
// lap.
//
// Fed row by row in storage order, so the recorder keeps its laps as it goes and the lap cache rebuild
// walks a stored session once. Not thread-safe.
#include <cstdint>
#include <optional>
#include <vector>

namespace velquist {

struct LapRow {
  std::int64_t sample_id = 0;
  std::optional<double> interval;  // ms, the logger's clock
  std::optional<double> current_lap;
  std::optional<double> lap_count;
  std::optional<double> lap_time;      // minutes
  std::optional<double> elapsed_time;  // minutes
};

// One lap, once its rows are known (its time may be none: the lap in progress, or a session without
// LapTime).
struct SplitLap {
  long long lap = 0;
  std::int64_t first_id = 0;  // the lap's first sample id
  std::optional<double> lap_time;
  // The recording began after the lap's line: its time covers more than its samples.
  bool partial = false;
};

// Rows [first_id, last_id] (this session's only) belong to the lap.
struct LapRelabel {
  std::int64_t first_id = 0;
  std::int64_t last_id = 0;
  long long lap = 0;
};

class LapSplitter {
 public:
  // The window for lap channels sampled at these rates (per second; 0 or less counts as 1): one and a
  // half of the slowest channel's interval, plus the time a merged row may trail its samples.
  static double window_for_rates(const std::vector<int>& rates);

  explicit LapSplitter(double window_seconds) : window_(window_seconds) {}
  // A lap channel slowed down while rows are fed (a logger reconfigured during a recording): from the next
  // row on the window is this one, when it is wider.
  void widen_window(double window_seconds) {
    if (window_seconds > window_) window_ = window_seconds;
  }

  // The lap a row is stored under until a relabel says otherwise (none before any lap number is known).
  std::optional<long long> current_lap() const { return current_; }
  // One row, in storage order. A row stored under current_lap() before this call and given another lap
  // by it is in a relabel.
  void feed(const LapRow& row);
  // The end of the rows: the lap still waiting for its time takes the last LapTime seen, and the lap in
  // progress is finished without a time.
  void finish();
  // Whether any row had a lap number.
  bool has_laps() const { return seen_lap_; }

  // Laps finished and rows relabelled since the last take, in order.
  std::vector<SplitLap> take_laps();
  std::vector<LapRelabel> take_relabels();

 private:
  struct Signal {
    std::int64_t id = 0;
    std::optional<double> time;  // seconds
  };
  bool within(const std::optional<double>& from, const std::optional<double>& to) const;
  void settle_pending(const std::optional<double>& now);

  double window_;
  std::optional<long long> current_;
  bool seen_lap_ = false;
  std::optional<std::int64_t> unkeyed_first_;  // rows before the first lap number
  std::int64_t segment_first_ = 0;
  bool segment_partial_ = false;
  std::optional<double> first_elapsed_;  // the first ElapsedTime seen (minutes)
  std::optional<Signal> boundary_;       // the last crossing
  std::optional<Signal> candidate_;      // a crossing shown by a channel other than CurrentLap
  std::optional<SplitLap> pending_;      // the lap before the last crossing, until that crossing's LapTime
  std::optional<double> last_time_;
  std::optional<double> prev_count_, prev_lap_time_, prev_elapsed_;
  std::vector<SplitLap> laps_;
  std::vector<LapRelabel> relabels_;
};

}  // namespace velquist
