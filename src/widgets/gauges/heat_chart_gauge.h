#pragma once
// The heat chart gauge (type "Heat Chart"): each chosen channel of each lap as a horizontal colour band
// along the lap's distance (or time), coloured on the heat scale; bands stacked top to bottom. A cursor,
// shown by the read-out box and the x read-out, follows the pointer and reports data indexes to the page.
// Each band is one texture about 2000 pixels wide and one high, built from bytes and drawn stretched by
// HeatBandItem.
#include "util/colorgradient.h"
#include "util/frame_clock.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <map>
#include <optional>

namespace velquist {

enum class HeatChartMode { TIME = 1, DISTANCE = 2 };
// An x value for the option bar, as the line chart writes it.
QString format_heat_x(HeatChartMode mode, double value);

// One band: one channel of one lap.
class HeatChartBand : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString channel READ qml_channel CONSTANT)

 public:
  static constexpr int MAX_SAMPLES_TO_DISPLAY = 2000;
  static constexpr int RENDER_ZOOM = 10;
  static constexpr double RENDER_REQUEST_DELAY = 1.0;

  HeatChartBand(std::string channel, std::shared_ptr<ChannelData> x_data, std::shared_ptr<ChannelData> values,
                QObject* parent = nullptr);
  ~HeatChartBand() override;

  std::string channel;
  std::shared_ptr<ChannelData> x_channel_data;
  std::shared_ptr<ChannelData> value_channel_data;
  double minval = 0;
  double maxval = 100;
  double min_suggested_x = 1.0;
  double overall_max_x = 0;
  // Of the last rendering.
  double max_x_value = 0;
  double min_x_value = 0;
  // Sampled sample index -> x value.
  std::map<long long, double> sample_index_map;
  // x value -> the sampled index plus the sampling interval (the cursor's "following" sample).
  ChannelPlot x_index;
  // The index a cursor at x reports: that of the first key strictly past x; none past the last, and
  // NO_SAMPLE_INDEX before the first.
  std::optional<long long> following_index(double x) const;
  // The texture: RGB, 3 bytes per pixel, one pixel high.
  QByteArray bytes;
  int pixel_width() const { return int(bytes.size() / 3); }
  // Counts renderings, so a drawing item knows to upload again.
  quint64 revision() const { return revision_; }
  const SourceRef* lap() const { return value_channel_data ? source_ref_of(*value_channel_data) : nullptr; }

  // Samples the lap: fills both maps and max_x_value / min_x_value (nothing without both series).
  bool sample();
  // Samples and paints the texture against the common scale end.
  void render(double common_max_x);
  // The first request renders 1 s later through `run`; later requests before then add nothing.
  void request_render(std::function<void(HeatChartBand&)> run);

 signals:
  void rendered();

 private:
  QString qml_channel() const { return QString::fromStdString(channel); }
  std::vector<std::pair<double, Rgb8>> pairs_;
  double lowest_x_ = 0;
  quint64 revision_ = 0;
  std::shared_ptr<Trigger> render_trigger_;
};

class HeatChartGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(HeatChartGaugeBase)
  Q_PROPERTY(QList<QObject*> bands READ bands_list NOTIFY bandsChanged)
  Q_PROPERTY(LineChartMarkerValueView* marker_values READ marker_values CONSTANT)
  Q_PROPERTY(QPointF marker_box_pos READ marker_box_pos NOTIFY marker_box_posChanged)
  Q_PROPERTY(QString x_text READ x_text NOTIFY x_textChanged)
  Q_PROPERTY(bool distance_mode READ distance_mode NOTIFY modeChanged)
  Q_PROPERTY(double marker_pct READ marker_pct NOTIFY x_textChanged)

 public:
  static constexpr double REFRESH_DELAY_S = 0.2;
  static constexpr double SUGGESTED_TIME = 1.0;
  static constexpr double SUGGESTED_DISTANCE = 1.0;

  explicit HeatChartGauge(QQuickItem* parent = nullptr);
  ~HeatChartGauge() override;

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) override;
  void clear_data(const SourceRef& source_ref) override;
  void update_data_index(const SourceRef& source_ref, long long index) override;
  // The refresh renders 0.2 s later (a newer refresh cancels a pending rendering).
  void refresh_view() override;
  // Builds every band again and renders them against one scale end.
  void render();

  HeatChartMode mode() const { return mode_; }
  bool distance_mode() const { return mode_ == HeatChartMode::DISTANCE; }
  // DISTANCE <-> TIME; renders at once (both x channels are always held).
  Q_INVOKABLE void toggle_mode();
  // The axis toggle and the x read-out, as the line chart's; making them refreshes the toggle at once.
  QList<QQuickItem*> create_option_buttons() override;
  // A hover or one-finger drag at gauge x (and y when known): moves the cursor and notifies the host.
  Q_INVOKABLE void user_move(double x, QVariant y = {});

  const std::vector<HeatChartBand*>& bands() const { return bands_; }
  LineChartMarkerValueView* marker_values() { return &marker_values_; }
  QPointF marker_box_pos() const { return marker_box_pos_; }
  QString x_text() const { return x_text_; }
  double marker_pct() const { return marker_pct_; }
  double max_x() const { return max_x_; }
  double current_x() const { return current_x_; }
  double min_suggested_x() const { return min_suggested_x_; }
  const std::vector<MarkerEvent>& marker_events() const { return marker_events_; }

 signals:
  void bandsChanged();
  void marker_box_posChanged();
  void x_textChanged();
  void modeChanged();

 private:
  QList<QObject*> bands_list() const;
  const std::string& x_channel() const;
  std::vector<std::string> chosen_channels() const;
  std::shared_ptr<ChannelData> lap_data(const std::string& channel, const SourceRef& lap) const;
  void render_band(HeatChartBand& band);
  void set_marker_pct(double pct);
  void place_marker_box(double x, std::optional<double> y);

  HeatChartMode mode_ = HeatChartMode::DISTANCE;
  OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>> gauge_data_;
  std::vector<HeatChartBand*> bands_;
  std::vector<MarkerEvent> marker_events_;  // one per band, in band order
  LineChartMarkerValueView marker_values_;
  double min_suggested_x_ = SUGGESTED_DISTANCE;
  double marker_pct_ = 0;
  double max_x_ = 0, current_x_ = 0, current_offset_ = 0;
  QPointF marker_box_pos_;
  QString x_text_;
  std::shared_ptr<Trigger> render_trigger_;
};

// Draws one band's texture stretched over the item.
class HeatBandItem : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velquist::HeatChartBand* band READ band WRITE set_band NOTIFY bandChanged)

 public:
  explicit HeatBandItem(QQuickItem* parent = nullptr);
  HeatChartBand* band() const { return band_; }
  void set_band(HeatChartBand* band);

 signals:
  void bandChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  QPointer<HeatChartBand> band_;
  quint64 uploaded_ = ~quint64(0);
};

}  // namespace velquist
