#pragma once
// The time gap gauge (type "Time Gap"): for every lap, over the distance travelled, how many seconds it is
// ahead of (positive) or behind (negative) the reference lap, the first lap that reached the gauge,
// smoothed by a moving average. It shares the line chart gauge's chart, cursor, wheel zoom and pinch
// (always by distance, no pan), and its read-out rows show the gap in seconds.
#include "widgets/gauges/line_chart_gauge.h"

#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

namespace velquist {

// A moving average as long as its input: the running mean of the first N = 1 / max(alpha, 0.0001) values,
// then an exponential average of weight 1 / N.
std::vector<double> ema_filter(const std::vector<double>& values, double alpha = 1.0);
inline constexpr double EMA_MIN_ALPHA = 0.0001;

// The read-out rows of the time gap gauge: the lap's gap at the index, " {:.2f} ".
class TimeDiffMarkerValueView : public LineChartMarkerValueView {
  Q_OBJECT

 public:
  // The gap of a lap at a sample index; no value past its gaps.
  using GapLookup = std::function<std::optional<double>(const SourceRef& lap, long long index)>;
  explicit TimeDiffMarkerValueView(GapLookup lookup) : lookup_(std::move(lookup)) {}

 protected:
  QString value_text(const Row& row, long long index) const override;

 private:
  GapLookup lookup_;
};

class TimeGapGauge : public LineChartGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(TimeGapGaugeBase)

 public:
  static constexpr double ZOOM_SCALING = 0.01;
  static constexpr double TOUCH_ZOOM_SCALING = 1e-06;
  static constexpr double X_MAJOR_TICKS_DISTANCE = 0.5;
  static constexpr double GAP_FILTER_ALPHA = 0.05;

  // Distance -> time of one lap in insertion order; a repeated distance keeps its place and takes the
  // later time.
  struct DistanceTimeMap {
    std::vector<double> distances;
    std::vector<double> times;
    std::unordered_map<double, std::size_t> pos;
    void add(double distance, double time);
    // The time of the first distance greater than d, the last time past the end; none when empty.
    std::optional<double> time_after(double d) const;
  };
  struct LapGaps {
    DistanceTimeMap map;
    std::deque<double> gaps;
    double lowest = 0, highest = 0;
    bool reference = false;
  };

  explicit TimeGapGauge(QQuickItem* parent = nullptr);

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) override;
  // Moves the cursor to the x of sample index - 1 of the lap (the rows show the gap at index).
  void update_data_index(const SourceRef& source_ref, long long index) override;
  // Its x is a distance whose series are gaps, not laps' samples: it reads and takes no moment.
  std::optional<double> cursor_time() const override { return std::nullopt; }
  void update_cursor_time(double time) override { (void)time; }
  void clear_data(const SourceRef& source_ref) override;

  const LapGaps* gaps(const SourceRef& lap) const;
  // No axis toggle: one label over half the bar with the cursor's distance.
  QList<QQuickItem*> create_option_buttons() override;

 private:
  std::shared_ptr<ChannelData> lap_data(const std::string& channel, const SourceRef& lap) const;
  void compute_gaps(const ChannelResults& results, const std::string& channel, const SourceRef& lap);
  void build_gap_series(const std::vector<std::string>& channels, const ChannelResults& results, const SourceRef& lap);
  // The lowest and highest gap of all drawn laps, applied to every drawn lap.
  void share_y_range();
  std::optional<double> gap_at(const SourceRef& lap, long long index) const;

  std::unordered_map<SourceRef, LapGaps> laps_;
};

}  // namespace velquist
