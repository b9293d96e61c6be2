#pragma once
// The lap time gauge (type "Lap Time"): per lap one big time read-out from the five preset channels:
// the running elapsed time before the first lap is completed, the predicted lap time while one is known,
// else the last lap time; when a lap completes the new lap time blinks for 5 s. The rule works with the
// channels the logger sends: one without predictive timing sends no PredTime, and its laps still show. With one lap the title
// bar names the channel shown; with several the read-outs are stacked and each names its lap. The logic
// is here; LapTimeGauge.qml and LapTimeGaugeElement.qml draw it.
#include "widgets/gauges/base_gauge.h"

#include <QPointer>

#include <array>
#include <map>
#include <optional>
#include <unordered_map>

namespace velquist {

// What a read-out shows: the value and the channel it comes from.
struct LapTimeReading {
  double value = 0;  // minutes; 0 shows "--:--.---"
  QString channel;
};

class LapTimeGaugeElement : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(LapTimeGaugeElementBase)
  Q_PROPERTY(QString formatted_value READ formatted_value NOTIFY formatted_valueChanged)
  Q_PROPERTY(QString value_align READ value_align WRITE set_value_align NOTIFY value_alignChanged)
  Q_PROPERTY(QColor label_color READ label_color CONSTANT)
  Q_PROPERTY(QColor active_color READ active_color NOTIFY active_colorChanged)
  Q_PROPERTY(double radius READ radius NOTIFY radiusChanged)
  Q_PROPERTY(double value_height_pct READ value_height_pct CONSTANT)
  // null until the gauge decides, then true (one lap) or false (several).
  Q_PROPERTY(QVariant simple_view READ qml_simple_view NOTIFY simple_viewChanged)
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  Q_PROPERTY(QString active_channel READ active_channel NOTIFY active_channelChanged)

 public:
  static constexpr double FLASH_INTERVAL = 0.25;
  static constexpr int FLASH_COUNT = 10;
  static constexpr double RADIUS_PCT = 0.2;

  explicit LapTimeGaugeElement(QQuickItem* parent = nullptr);
  ~LapTimeGaugeElement() override;

  // The lap's five series: ElapsedTime, PredTime, LapTime, CurrentLap, LapCount; null for a channel the
  // lap lacks.
  std::array<std::shared_ptr<ChannelData>, 5> channel_data;

  // The rule over the values present (none: the channel is missing or has no value there): before the
  // first lap (lap count 0; without a count, while no lap time is known) the elapsed time, then the
  // predicted time while above 0, else the last lap time; a value missing in its turn gives way to the
  // next one present.
  static LapTimeReading reading(std::optional<double> elapsed, std::optional<double> predicted,
                                std::optional<double> lap_time, std::optional<double> lap_count);

  QString formatted_value() const { return formatted_value_; }
  QString value_align() const { return value_align_; }
  void set_value_align(const QString& align);
  QColor label_color() const { return QColor(255, 255, 255); }
  // Every colour set becomes the background's colour.
  void set_color(const Rgba& color);
  QColor active_color() const;
  double radius() const { return radius_; }
  double value_height_pct() const { return 1.0; }
  std::optional<bool> simple_view() const { return simple_view_; }
  void set_simple_view(bool simple);
  QString title() const;
  QString active_channel() const { return active_channel_; }
  bool flashing() const { return new_lap_; }

  // Reads value number index of the five series and shows the chosen value (or leaves a flash running).
  // After the live lap count fell (the logger restarted mid-lap), the partial lap until the new count's
  // first completed lap shows lap times as before, never the time since the restart. Throws
  // std::out_of_range past the end of a series.
  void update_data_index(long long index);

 signals:
  void formatted_valueChanged();
  void value_alignChanged();
  void active_colorChanged();
  void radiusChanged();
  void simple_viewChanged();
  void titleChanged();
  void active_channelChanged();

 protected:
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  QVariant qml_simple_view() const { return simple_view_ ? QVariant(*simple_view_) : QVariant(); }
  void set_formatted_value(const QString& text);
  void set_active_channel(const QString& channel);
  void flash_step();
  // The element shows the dashboard's live lap.
  bool live() const;

  QString formatted_value_ = QStringLiteral("--:--.---");
  QString value_align_ = QStringLiteral("left");
  Rgba active_color_{1, 1, 1, 0.2};
  double radius_ = 10;
  std::optional<bool> simple_view_;
  QString active_channel_;
  double lap_time_ = 0;
  double lap_count_ = 0;
  // The last lap time above 0 the lap showed, and whether the live count fell (the logger restarted) and
  // no lap of the new count is completed yet.
  double last_lap_time_ = 0;
  bool restarted_ = false;
  bool new_lap_ = false;
  int flash_counter_ = 0;
  ClockEventPtr flash_event_;
};

class LapTimeGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(LapTimeGaugeBase)
  Q_PROPERTY(QString value_align READ value_align WRITE set_value_align NOTIFY value_alignChanged)
  Q_PROPERTY(QString warning_message READ warning_message NOTIFY warning_messageChanged)
  Q_PROPERTY(QQuickItem* element_container READ element_container WRITE set_element_container NOTIFY
                 element_containerChanged)

 public:
  static inline const std::array<std::string, 5> CHANNELS{"ElapsedTime", "PredTime", "LapTime", "CurrentLap", "LapCount"};
  static constexpr Rgba LAPTIME_GAUGE_COLOR{0, 0, 0, 0};

  explicit LapTimeGauge(QQuickItem* parent = nullptr);
  ~LapTimeGauge() override;

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void refresh_view() override;
  void update_data_index(const SourceRef& source_ref, long long index) override;

  QString value_align() const { return value_align_; }
  void set_value_align(const QString& align);
  QString warning_message() const { return warning_message_; }
  bool simple_view() const { return simple_view_; }
  QQuickItem* element_container() const { return element_container_; }
  void set_element_container(QQuickItem* container);
  // The read-outs in order, and a lap's (null when it has none).
  const std::vector<LapTimeGaugeElement*>& elements() const { return elements_; }
  LapTimeGaugeElement* element(const SourceRef& lap) const;
  const std::map<std::string, std::vector<std::shared_ptr<ChannelData>>>& gauge_data() const { return gauge_data_; }

 signals:
  void value_alignChanged();
  void warning_messageChanged();
  void element_containerChanged();

 private:
  void set_warning_message(const QString& text);
  LapTimeGaugeElement* make_element();
  void clear_elements();
  void on_active_channel(LapTimeGaugeElement* element);
  // The placeholder (a read-out of no lap) is hidden while the warning is shown.
  void show_placeholder(LapTimeGaugeElement* e) const;

  QString value_align_ = QStringLiteral("center");
  QString warning_message_;
  bool simple_view_ = false;
  std::map<std::string, std::vector<std::shared_ptr<ChannelData>>> gauge_data_;
  std::vector<LapTimeGaugeElement*> elements_;
  std::unordered_map<SourceRef, LapTimeGaugeElement*> widgets_;
  QPointer<QQuickItem> element_container_;
};

}  // namespace velquist
