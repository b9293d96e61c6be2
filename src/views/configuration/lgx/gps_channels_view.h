#pragma once
// The "GPS" and "Race Timing" tabs. Their edits keep the rule that couples their sections: the primary
// lap channels run at the GPS sample rate or are all off. A configuration is shown as read, whatever its
// rates. GUI thread only.
#include "views/configuration/base_config_view.h"

#include <QStringList>
#include <QVariantList>

namespace velquist {

class ConfigViewUi;

// Unit lists of the two tabs; a stored value outside a list shows the default and stays stored.
class MetricImperialSpeedMappedSpinner : public MappedSpinnerModel {
  Q_OBJECT
 public:
  explicit MetricImperialSpeedMappedSpinner(QObject* parent = nullptr);
};
class MetricImperialAltitudeMappedSpinner : public MappedSpinnerModel {
  Q_OBJECT
 public:
  explicit MetricImperialAltitudeMappedSpinner(QObject* parent = nullptr);
};
class MetricImperialMappedSpinner : public MappedSpinnerModel {
  Q_OBJECT
 public:
  explicit MetricImperialMappedSpinner(QObject* parent = nullptr);
};

// QML knows the model as GPSChannelsModel: GPSChannelsView.qml draws it.
class GPSChannelsView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(GPSChannelsModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(velquist::SampleRateSelectorModel* sr READ sr CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* speed_units READ speed_units CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* altitude_units READ altitude_units CONSTANT)
  Q_PROPERTY(QStringList channel_labels READ channel_labels CONSTANT)
  Q_PROPERTY(QVariantList channel_enabled READ channel_enabled NOTIFY channels_changed)
  Q_PROPERTY(QString warning_text READ warning_text NOTIFY warning_changed)
  Q_PROPERTY(double warning_height READ warning_height NOTIFY warning_changed)

 public:
  static constexpr int SAMPLE_RATE_WARNING_THRESHOLD = 25;  // Hz
  static constexpr double GPS_WARNING_DELAY = 1.0;          // s
  static constexpr const char* TARGET = "gps_tab";
  static constexpr const char* HIGH_RATE_WARNING = "- High sample rates requires optimal GPS conditions";
  static constexpr const char* LAP_TIMING_WARNING = "- Disabling these channels will also disable lap timing";

  // The six channel switches in row order.
  enum Channel { Position, Speed, Altitude, Satellites, Quality, DOP, ChannelCount };

  explicit GPSChannelsView(ConfigViewUi* ui = nullptr, QObject* parent = nullptr);

  SampleRateSelectorModel* sr() const { return sr_; }
  MappedSpinnerModel* speed_units() const { return speed_units_; }
  MappedSpinnerModel* altitude_units() const { return altitude_units_; }
  QStringList channel_labels() const;
  QVariantList channel_enabled() const;
  QString warning_text() const { return warning_text_; }
  // Raw pixels: 20 per warning line, 0 hides the pane.
  double warning_height() const { return warning_height_; }

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override { return QStringLiteral("views/configuration/lgx/GPSChannelsView.qml"); }

  // The user's edits.
  Q_INVOKABLE void set_channel(int channel, bool enabled);
  Q_INVOKABLE void pick_speed_units(const QString& text) { speed_units_->set_text(text); }
  Q_INVOKABLE void pick_altitude_units(const QString& text) { altitude_units_->set_text(text); }

 signals:
  void channels_changed();
  void warning_changed();

 private:
  int* enable_of(int channel) const;
  void on_sample_rate(int rate);
  void modified();
  void update_warnings();

  ConfigViewUi* ui_;
  SampleRateSelectorModel* sr_;
  MappedSpinnerModel* speed_units_;
  MappedSpinnerModel* altitude_units_;
  GpsConfig* gpsConfig = nullptr;
  LapConfig* lap_config = nullptr;
  bool shown_[ChannelCount] = {};
  QString warning_text_;
  double warning_height_ = 0;
};

// QML knows the model as LapStatsModel: LapStatsView.qml draws it.
class LapStatsView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(LapStatsModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(bool race_timing READ race_timing WRITE set_race_timing NOTIFY switches_changed)
  Q_PROPERTY(bool predictive_timing READ predictive_timing WRITE set_predictive_timing NOTIFY switches_changed)
  Q_PROPERTY(velquist::MappedSpinnerModel* distance_units READ distance_units CONSTANT)

 public:
  explicit LapStatsView(QObject* parent = nullptr);

  bool race_timing() const { return race_timing_; }
  bool predictive_timing() const { return predictive_timing_; }
  MappedSpinnerModel* distance_units() const { return distance_units_; }
  bool view_loaded() const { return view_loaded_; }

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override { return QStringLiteral("views/configuration/lgx/LapStatsView.qml"); }

  // The switches and the units list, as the user sets them.
  void set_race_timing(bool on);
  void set_predictive_timing(bool on);
  Q_INVOKABLE void pick_distance_units(const QString& text) { distance_units_->set_text(text); }

 signals:
  void switches_changed();

 private:
  void on_distance_units(const QVariant& value);

  MappedSpinnerModel* distance_units_;
  LapConfig* lap_config = nullptr;
  GpsConfig* gps_config = nullptr;
  bool view_loaded_ = false;
  bool race_timing_ = false;
  bool predictive_timing_ = false;
};

}  // namespace velquist
