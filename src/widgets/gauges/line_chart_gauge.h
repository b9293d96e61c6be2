#pragma once
// The line chart gauge (type "Line Chart"): channels of laps as lines over the lap's time or distance,
// with wheel and pinch zoom, pan, and a cursor whose position goes to the page as marker events. The
// series record (ChannelPlot) and the read-out box model (LineChartMarkerValueView) are shared with the
// other chart gauges. LineChartGauge.qml draws it around the chart widget.
#include "uix/graph/graph.h"
#include "uix/graph/plot.h"
#include "util/gui_thread.h"
#include "widgets/gauges/base_gauge.h"

#include <QAbstractListModel>
#include <QPointer>

#include <deque>
#include <unordered_map>

namespace velquist {

enum class LineChartMode { TIME = 1, DISTANCE = 2 };
// An x value for the option bar: a lap time in TIME (minutes), "{:.2f}" in DISTANCE.
QString format_chart_x(LineChartMode mode, double value);

// Where the read-out box stands for a cursor at gauge x (and y when given): right of the cursor in the
// gauge's left half (right_side), left of it otherwise; vertically dp(60) from the finger on phones and
// tablets. Without y the box keeps its height. Either way it stays inside the gauge, below `top` (the
// band of the host's option bar) and below any of the `covered` areas it would lie under (the host's
// gear) while there is room.
QPointF chart_marker_box_pos(QPointF current, double x, std::optional<double> y, QSizeF gauge, QSizeF box,
                             bool& right_side, double top = 0, const QList<QRectF>& covered = {});

// An option-bar item of the chart gauges, built from its QML file beside their looks (ChartModeToggle.qml,
// ChartXReadout.qml, ChartXLabel.qml) with `gauge` as its "gauge"; null without an engine.
QQuickItem* make_chart_option(BaseGauge& gauge, const char* file, const char* object_name);

// One plotted series: one channel of one lap.
struct ChannelPlot {
  // Null for the hidden series of the time and distance channels; owned by the gauge.
  LinePlot* plot = nullptr;
  std::string channel;
  std::optional<GaugeOverrides> overrides;
  SourceRef sourceref{0, ""};
  // x value -> sample index in insertion order; a repeated x keeps its place and takes the later index.
  // While the keys arrive in ascending order (every path hands them so) they are only appended; x_pos,
  // the keys' positions by hash, is built only once a key arrives out of order.
  std::vector<double> x_keys;
  std::vector<long long> x_indexes;
  std::unordered_map<double, std::size_t> x_pos;

  void map_x(double x, long long index);
  void clear_x();
  // The sample index x shows (keys ascend): the key at x, else the first after it (sample_at); none past
  // the last, and NO_SAMPLE_INDEX before the first (before_first_sample).
  std::optional<long long> index_at(double x) const;
  // "<lap>_<session>_<channel>".
  std::string text() const { return sourceref.to_string() + "_" + channel; }
};

// The read-out box's rows: per (lap, channel) a name label and a value label, in the order added.
class LineChartMarkerValueView : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the read-out rows of a chart gauge")
  Q_PROPERTY(bool right_side READ right_side WRITE set_right_side NOTIFY right_sideChanged)

 public:
  enum Role { NameRole = Qt::UserRole + 1, ValueRole, ColorRole };
  static inline const QString EMPTY_VALUE = QStringLiteral(" ----.-- ");
  // A lap without a sample at the cursor.
  static inline const QString NO_SAMPLE_VALUE = QStringLiteral(" -- ");
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void add_marker(const std::shared_ptr<ChannelData>& channel_data);
  void remove_marker(const std::string& channel, const SourceRef& source_ref);
  void update_color(const std::string& channel, const SourceRef& source_ref, const QColor& color);
  // Every value of that lap at index; throws std::out_of_range past a row's data. NO_SAMPLE_INDEX: the lap
  // has no sample at the cursor, and its rows show no value.
  void update_data_index(const SourceRef& source_ref, long long index);
  bool right_side() const { return right_side_; }
  void set_right_side(bool right);
  QString name(int row) const { return rows_.at(std::size_t(row)).name; }
  QString value(int row) const { return rows_.at(std::size_t(row)).value; }

 signals:
  void right_sideChanged();

 protected:
  struct Row {
    SourceRef source;
    std::string channel;
    std::shared_ptr<ChannelData> data;
    QString name;
    QString value;
    QColor color = Qt::white;
  };
  // The text of a row's value at index; throws std::out_of_range past its data.
  virtual QString value_text(const Row& row, long long index) const;

 private:
  std::vector<Row> rows_;
  bool right_side_ = false;
};

class LineChartGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(LineChartGaugeBase)
  // The chart the look provides.
  Q_PROPERTY(velquist::Graph* chart READ chart WRITE set_chart NOTIFY chartChanged)
  Q_PROPERTY(LineChartMarkerValueView* marker_values READ marker_values CONSTANT)
  Q_PROPERTY(QPointF marker_box_pos READ marker_box_pos NOTIFY marker_box_posChanged)
  Q_PROPERTY(QString x_text READ x_text NOTIFY x_textChanged)
  Q_PROPERTY(bool distance_mode READ distance_mode NOTIFY modeChanged)
  // "No data for TPS, Brake" while nothing is drawn and a lap lacked channels the gauge asked for.
  Q_PROPERTY(QString missing_notice READ missing_notice NOTIFY missing_noticeChanged)
  // Where the plot and the read-out box start: below the gauge's own option buttons on the host's bar,
  // so neither the trace nor the values run under them.
  Q_PROPERTY(double plot_top READ plot_top NOTIFY plot_topChanged)

 public:
  static constexpr double ZOOM_SCALING = 0.01;
  static constexpr double PAN_SCALING = 0.0005;
  static constexpr double TOUCH_ZOOM_SCALING = 1e-07;
  static constexpr int ZOOM_DELAY_THRESHOLD = 5;
  static constexpr double MEANINGFUL_DISTANCE_RATIO_THRESHOLD = 1e-06;
  static constexpr double X_MAJOR_TICKS_DISTANCE = 0.5;
  static constexpr double X_MAJOR_TICKS_TIME = 10000;
  static inline const QString MISSING_DISTANCE_WARNING =
      QStringLiteral("Warning: one or more selected laps have missing distance data");

  explicit LineChartGauge(QQuickItem* parent = nullptr);
  ~LineChartGauge() override;

  Graph* chart() const { return chart_; }
  void set_chart(Graph* chart);
  LineChartMarkerValueView* marker_values() { return marker_values_.get(); }
  QPointF marker_box_pos() const { return marker_box_pos_; }
  QString x_text() const { return x_text_; }
  bool distance_mode() const { return mode_ == LineChartMode::DISTANCE; }
  QString missing_notice() const { return missing_notice_; }
  double plot_top() const { return plot_top_; }
  // The read-out box placed again where the cursor is: its size changed as rows came and went.
  Q_INVOKABLE void replace_marker_box() { place_marker_box(marker_pct_ * width(), std::nullopt); }

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) override;
  void update_data_index(const SourceRef& source_ref, long long index) override;
  // The cursor's moment on the laps' time axis. In TIME mode the cursor's x; in DISTANCE mode the time of
  // the sample at the cursor's distance, taken from the longest lap that has one there (the lap the
  // playback times by), else from the next lap that has.
  std::optional<double> cursor_time() const override;
  // The cursor placed at a moment: in TIME mode at that time (its read-out shows it); in DISTANCE mode at
  // the distance the longest lap with a sample at that moment had reached then. Either way every lap's
  // read-outs show its sample of that moment.
  void update_cursor_time(double time) override;
  void clear_data(const SourceRef& source_ref) override;

  LineChartMode mode() const { return mode_; }
  // TIME <-> DISTANCE; the host reloads every lap, and the toggle is refreshed on the next frame.
  Q_INVOKABLE void toggle_mode();
  // The axis toggle (a clock or an arrow) and the x read-out; a press on either toggles the axis. Making
  // them refreshes the toggle.
  QList<QQuickItem*> create_option_buttons() override;

  // ---- the user's cursor, zoom and pan (the look forwards its input) ----
  // A hover or one-finger drag at gauge x (and y when known): moves the cursor and notifies the host.
  Q_INVOKABLE void user_move(double x, QVariant y = {});
  // One wheel step; up zooms out around the cursor, down zooms in.
  Q_INVOKABLE void wheel_step(bool up);
  Q_INVOKABLE void pan_to(double x);
  Q_INVOKABLE void pan_end();
  // Two fingers: start with their distance, then each move with the new distance and midpoint x.
  Q_INVOKABLE void pinch_start(double distance);
  Q_INVOKABLE void pinch_move(double distance, double mid_x);

  double current_offset() const { return current_offset_; }
  double current_x() const { return current_x_; }
  double max_x() const { return max_x_; }
  double marker_pct() const { return marker_pct_; }
  void set_marker_pct(double pct);
  double pan_factor() const { return pan_factor_; }
  // The cursor's x value.
  double marker_value() const { return current_offset_ + marker_pct_ * (current_x_ - current_offset_); }

  const OrderedMap<std::string, ChannelPlot>& series() const { return series_; }
  const std::deque<double>* x_index(const SourceRef& lap) const;
  const std::vector<MarkerEvent>& marker_events() const { return marker_events_; }

 signals:
  void chartChanged();
  void marker_box_posChanged();
  void x_textChanged();
  void modeChanged();
  void missing_noticeChanged();
  void plot_topChanged();

 protected:
  // For gauges that share the chart and cursor with their own read-out rows.
  LineChartGauge(std::unique_ptr<LineChartMarkerValueView> marker_values, QQuickItem* parent);
  void on_covered_areas() override { replace_marker_box(); }
  // The chart fills its cell: only its read-outs keep clear of the controls over it.
  bool keeps_clear_of_covers() const override { return true; }
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

  static bool has_distance_data(const ChannelResults& results);
  void build_series(const std::vector<std::string>& channels, const ChannelResults& results, const SourceRef& lap);
  void reset_x_range();
  // The live lap's series in TIME mode, laid out again from its buffer.
  void update_time_series(const SourceRef& source_ref, std::deque<double>& queue, const ChannelValues& xv);
  void apply_range();
  void refresh_colors();
  void remove_series(const std::string& key);
  void place_marker_box(double x, std::optional<double> y);
  void set_x_text(const QString& text);
  const std::string& x_channel() const;
  // The toggle shows the axis by its binding; the toast names it.
  void refresh_toggle();
  // The axis mode as the toast names it.
  QString mode_text() const;
  void update_missing_notice();
  // A lap's own times (its ElapsedTime as lap_time_axis reads it), one per sample; null without them. Kept
  // until the lap's data changes.
  const std::vector<double>* lap_times(const SourceRef& lap) const;
  // The laps drawn, the longest first (as the playback chooses the lap it times by), then by text form.
  std::vector<SourceRef> laps_by_length() const;
  // The lap's hidden time series (its x index on either axis), or null.
  const ChannelPlot* time_series(const SourceRef& lap) const;
  // The sample of a lap at a moment (sample_at): its last past its end, NO_SAMPLE_INDEX before its first;
  // none without its times.
  std::optional<long long> sample_at_time(const SourceRef& lap, double time) const;
  // The read-outs of a lap (its hidden series given) at the sample x shows: its last past its end.
  void show_sample_at(const ChannelPlot& hidden, double x);
  void forget_lap_times(const SourceRef& lap) { lap_times_.erase(lap); }

  LineChartMode mode_ = LineChartMode::TIME;
  QPointer<Graph> chart_;
  std::unique_ptr<LineChartMarkerValueView> marker_values_;
  OrderedMap<std::string, ChannelPlot> series_;
  std::unordered_map<SourceRef, std::deque<double>> x_indexes_;
  OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>> gauge_data_;
  std::vector<MarkerEvent> marker_events_;
  // Per lap, the plotted channels it was asked for and did not have.
  std::unordered_map<SourceRef, std::vector<std::string>> missing_channels_;
  mutable std::unordered_map<SourceRef, std::vector<double>> lap_times_;
  QString missing_notice_;
  double current_offset_ = 0, current_x_ = 0, max_x_ = 0;
  double marker_pct_ = 0;
  double pan_factor_ = 1.0;
  std::optional<double> last_pan_;
  double pinch_distance_ = 0, pinch_offset_ = 0, pinch_x_ = 0;
  int pinch_delay_ = 0;
  bool redraw_requested_ = false;
  // What the time gap gauge changes: no pinch delay, a stronger pinch, an x axis from 0, no colour
  // refresh when a lap goes.
  int zoom_delay_threshold_ = ZOOM_DELAY_THRESHOLD;
  double touch_zoom_scaling_ = TOUCH_ZOOM_SCALING;
  bool x_range_from_zero_ = false;
  bool recolor_on_remove_ = true;
  QPointF marker_box_pos_;
  QString x_text_;
  // The option buttons this gauge made; the host places them on its bar.
  QList<QPointer<QQuickItem>> option_buttons_;
  double plot_top_ = 0;
  void update_plot_top();
  Lifeline lifeline_;
};

}  // namespace velquist
