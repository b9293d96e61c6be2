#pragma once
// The time delta gauge (type "Time Delta"): per lap the "LapDelta" channel (seconds against the best
// lap; negative is ahead) as a signed read-out on a rounded label with a bar growing sideways from it,
// green when ahead, orange when behind. The logic is here; TimeDeltaGauge.qml and
// TimeDeltaElement.qml draw it.
#include "widgets/gauges/base_gauge.h"

#include <QPointer>

#include <map>
#include <unordered_map>

namespace velquist {

inline constexpr Rgba DEFAULT_AHEAD_COLOR{0.0, 1.0, 0.0, 1.0};
inline constexpr Rgba DEFAULT_BEHIND_COLOR{1.0, 0.65, 0.0, 1.0};

class TimeDeltaElement : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(TimeDeltaElementBase)
  // Its own signal, raised only when the text changes: the look measures the text to size the label,
  // and the label's width moves the bar, which must not announce a new text.
  Q_PROPERTY(QString formatted_delta READ formatted_delta NOTIFY formatted_deltaChanged)
  Q_PROPERTY(QColor color READ qml_color NOTIFY deltaChanged)
  Q_PROPERTY(double bar_x READ bar_x NOTIFY deltaChanged)
  Q_PROPERTY(double bar_width READ bar_width NOTIFY deltaChanged)
  // The value label's width, which the look reports as its text is measured.
  Q_PROPERTY(double label_width READ label_width WRITE set_label_width NOTIFY label_widthChanged)

 public:
  // The read-out for a missing value.
  static inline const QString NO_VALUE = QStringLiteral("---\u2206");

  struct Bar {
    double x;
    double width;
  };
  // The bar for a value within [minval, maxval] on an element of width w whose label is lw wide.
  static Bar bar_for(double value, double minval, double maxval, double w, double lw);
  // "+0.4∆", "-1.2∆": the sign always written, one decimal.
  static QString format_delta(double value);

  explicit TimeDeltaElement(QQuickItem* parent = nullptr);

  std::shared_ptr<ChannelData> channel_data;
  // The lap's BestLap and LapCount, when it has them: where no lap is completed yet (LapCount 0) or no best
  // lap is known (BestLap 0), there is nothing to compare with, and no delta to show.
  std::shared_ptr<ChannelData> best_lap_data;
  std::shared_ptr<ChannelData> lap_count_data;
  double minval = -3.0;
  double maxval = 3.0;
  Rgba ahead_color = DEFAULT_AHEAD_COLOR;
  Rgba behind_color = DEFAULT_BEHIND_COLOR;

  // No value: a recorded lap without a delta at that sample.
  std::optional<double> value() const { return value_; }
  void set_value(std::optional<double> value);
  const Rgba& color() const { return color_; }
  QString formatted_delta() const { return formatted_delta_; }
  double bar_x() const { return bar_.x; }
  double bar_width() const { return bar_.width; }
  double label_width() const { return label_width_; }
  void set_label_width(double w);
  // Takes value number index of the lap, none where it has nothing to compare with (a first lap, partial
  // or not, before any lap is completed); throws std::out_of_range past the end.
  void update_data_index(long long index);
  // Recomputes colour, text and bar.
  void redraw();

 signals:
  void deltaChanged();
  void formatted_deltaChanged();
  void label_widthChanged();

 protected:
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  QColor qml_color() const;

  std::optional<double> value_ = 0.0;
  Rgba color_{1, 1, 1, 0.5};
  QString formatted_delta_;
  Bar bar_{0, 0};
  double label_width_ = 0;
};

class TimeDeltaGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(TimeDeltaGaugeBase)
  Q_PROPERTY(QString warning_message READ warning_message NOTIFY warning_messageChanged)
  Q_PROPERTY(QQuickItem* element_container READ element_container WRITE set_element_container NOTIFY
                 element_containerChanged)

 public:
  static inline const std::string DELTA_CHANNEL = "LapDelta";
  // Asked for beside the delta, not required: a lap without them shows its delta everywhere.
  static inline const std::string BEST_LAP_CHANNEL = "BestLap";
  static inline const std::string LAP_COUNT_CHANNEL = "LapCount";

  explicit TimeDeltaGauge(QQuickItem* parent = nullptr);

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void refresh_view() override;
  void update_data_index(const SourceRef& source_ref, long long index) override;

  QString warning_message() const { return warning_message_; }
  QQuickItem* element_container() const { return element_container_; }
  void set_element_container(QQuickItem* container);
  const std::vector<TimeDeltaElement*>& elements() const { return elements_; }
  TimeDeltaElement* element(const SourceRef& lap) const;

 signals:
  void warning_messageChanged();
  void element_containerChanged();

 private:
  void set_warning_message(const QString& text);
  // A new element showing the lap's data; without data, the placeholder.
  TimeDeltaElement* make_element(std::shared_ptr<ChannelData> data = nullptr);
  // The series of a channel of that lap, or null.
  std::shared_ptr<ChannelData> lap_series(const std::string& channel, const SourceRef& lap) const;
  // The placeholder is hidden while the warning is shown.
  void show_placeholder(TimeDeltaElement* e) const;

  QString warning_message_;
  std::vector<std::pair<std::string, std::vector<std::shared_ptr<ChannelData>>>> gauge_data_;
  std::vector<TimeDeltaElement*> elements_;
  std::unordered_map<SourceRef, TimeDeltaElement*> widgets_;
  QPointer<QQuickItem> element_container_;
};

}  // namespace velquist
