#pragma once
// The overview gauge: a top view of the car per lap, its four wheel corners showing tyre temperatures in
// zones, brake temperatures and tyre pressures, and the car's sensors (engine, coolant, oil, gearbox,
// differential, fuel, the driver's heart rate) coloured by how hot or how critical they are. The
// "Settings" tab (OverviewCustomizationView) writes the options and the channels it needs.
//
// A panel binds each channel of its lap to one element through a ChannelDataContext; moving the data
// index passes one value per context and changes only colours and texts. GUI thread only.
#include "util/color.h"
#include "util/gui_thread.h"
#include "widgets/gauges/base_gauge.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// One channel's lap data bound to one element.
struct ChannelDataContext {
  std::shared_ptr<ChannelData> channel_data;
  bool enabled = true;
  std::optional<double> warn_threshold;
  std::optional<double> alert_threshold;
  bool inverted = false;
  // Installed by the element that shows the values; does nothing until then.
  std::function<void(std::optional<double>)> set_value_func = [](std::optional<double>) {};
};
using DataContexts = std::map<std::string, std::shared_ptr<ChannelDataContext>>;

namespace overview {

inline const QColor kGrey = QColor::fromRgbF(0.5, 0.5, 0.5, 1.0);

// A value clamped to [minval, maxval] and its fraction of maxval (0 when maxval is not above 0).
struct Fraction {
  double value;
  double fraction;
};
Fraction heat_fraction(double v, double minval, double maxval);
QColor heat_color(double fraction);
// The scaled form of a sensor value: clamped, 0..1 over the range (0 for an empty range), turned over
// when the scale is inverted.
double scaled_value(double v, double minval, double maxval, bool inverted);
// 1 below the warning step, 2 below the alert step, else 3 (a missing step counts as not reached... a
// sensor without thresholds stays at level 1).
int alert_level(double scaled, std::optional<double> warn, std::optional<double> alert);
// The three-step colour of a scaled value with the steps (0.333 / 0.666 when missing).
QColor three_step_color(double scaled, std::optional<double> warn, std::optional<double> alert);
QColor level_color(int level);
struct Thresholds {
  std::optional<double> warn;
  std::optional<double> alert;
  bool inverted = false;
};
Thresholds parse_thresholds(const std::string& text);
// Rows and columns of the panel grid for n laps.
std::pair<int, int> grid_shape(std::size_t laps, bool landscape);
// "{:.0f}": no decimals, correctly rounded (a value exactly halfway goes to the even number: 72.5 is "72").
QString number_text(double v);
// "{:.0f} {}".
QString value_text(double v, const std::string& units);
// The overview's pictures, black where stated (shape kept from alpha), cached by name and colour.
QImage picture(const QString& name);

}  // namespace overview

// A picture of the overview folder tinted with a colour, kept in proportion, centred.
class OverviewPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString source READ source WRITE set_source NOTIFY sourceChanged)
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY colorChanged)

 public:
  explicit OverviewPicture(QQuickItem* parent = nullptr);
  QString source() const { return source_; }
  void set_source(const QString& s);
  QColor color() const { return color_; }
  void set_color(const QColor& c);
  void paint(QPainter* painter) override;

 signals:
  void sourceChanged();
  void colorChanged();

 private:
  QString source_;
  QColor color_ = Qt::white;
  QImage tinted_;
};

// The zoned tyre drawing: bands of the zone colours under the tyre picture drawn in black.
class TireHeatGauge : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(TireHeatGaugeBase)
  Q_PROPERTY(int zones READ zones WRITE set_zones NOTIFY zonesChanged)
  Q_PROPERTY(QString direction READ direction WRITE set_direction NOTIFY directionChanged)

 public:
  explicit TireHeatGauge(QQuickItem* parent = nullptr);
  int zones() const { return static_cast<int>(colors_.size()); }
  void set_zones(int n);
  QString direction() const { return direction_; }
  void set_direction(const QString& d);
  // Zone i's colour; an index beyond the zones is ignored.
  void set_zone_color(int i, const QColor& c);
  QColor zone_color(int i) const;
  void paint(QPainter* painter) override;

 signals:
  void zonesChanged();
  void directionChanged();

 private:
  std::vector<QColor> colors_;
  QString direction_ = QStringLiteral("left-right");
};

// The brake block: its heat colour (grey while disabled) under the black tyre picture.
class BrakeHeatGauge : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrakeHeatGaugeBase)
  Q_PROPERTY(bool enabled_block READ enabled_block WRITE set_enabled_block NOTIFY changed)
  Q_PROPERTY(QColor color READ color NOTIFY changed)

 public:
  explicit BrakeHeatGauge(QQuickItem* parent = nullptr);
  bool enabled_block() const { return enabled_; }
  void set_enabled_block(bool e);
  QColor color() const { return enabled_ ? color_ : overview::kGrey; }
  void set_color(const QColor& c);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  bool enabled_ = false;
  QColor color_ = overview::kGrey;
};

// One wheel corner: zoned tyre with its labels, brake block and pressure label.
class HeatmapCorner : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(HeatmapCornerBase)
  Q_PROPERTY(bool left_side READ left_side WRITE set_left_side NOTIFY left_sideChanged)
  Q_PROPERTY(int tire_zones READ tire_zones NOTIFY tire_zonesChanged)
  Q_PROPERTY(bool brake_enabled READ brake_enabled NOTIFY brake_enabledChanged)
  Q_PROPERTY(bool tire_pressure_enabled READ tire_pressure_enabled NOTIFY tire_pressure_enabledChanged)
  Q_PROPERTY(QStringList zone_texts READ zone_texts NOTIFY zone_textsChanged)
  Q_PROPERTY(QVariantList zone_colors READ zone_colors NOTIFY zone_textsChanged)
  Q_PROPERTY(QString brake_text READ brake_text NOTIFY brake_textChanged)
  Q_PROPERTY(QString pressure_value READ pressure_value NOTIFY pressureChanged)
  Q_PROPERTY(QString pressure_units READ pressure_units NOTIFY pressureChanged)
  Q_PROPERTY(velquist::TireHeatGauge* tire READ tire WRITE set_tire NOTIFY partsChanged)
  Q_PROPERTY(velquist::BrakeHeatGauge* brake READ brake WRITE set_brake NOTIFY partsChanged)

 public:
  static constexpr double TIRE_MIN = 0.0;
  static constexpr double TIRE_MAX = 145.0;
  static constexpr double BRAKE_MIN = 0.0;
  static constexpr double BRAKE_MAX = 1000.0;

  explicit HeatmapCorner(QQuickItem* parent = nullptr);

  bool left_side() const { return left_side_; }
  void set_left_side(bool l);
  TireHeatGauge* tire() const { return tire_; }
  void set_tire(TireHeatGauge* t);
  BrakeHeatGauge* brake() const { return brake_; }
  void set_brake(BrakeHeatGauge* b);

  // The panel hands over the map, then the zone count and the switches.
  void set_data_contexts(const DataContexts& contexts);
  void set_tire_zones(int zones);
  void set_brake_enabled(bool on);
  void set_tire_pressure_enabled(bool on);

  int tire_zones() const { return zones_; }
  bool brake_enabled() const { return brake_enabled_; }
  bool tire_pressure_enabled() const { return pressure_enabled_; }
  QStringList zone_texts() const { return zone_texts_; }
  QVariantList zone_colors() const;
  QColor zone_color(int i) const { return i >= 0 && i < int(zone_colors_.size()) ? zone_colors_[i] : QColor(); }
  QString brake_text() const { return brake_text_; }
  QColor brake_color() const { return brake_ ? brake_->color() : brake_color_; }
  QString pressure_value() const { return pressure_value_; }
  QString pressure_units() const { return pressure_units_; }

  // Values as the contexts deliver them.
  void set_zone_value(int zone, std::optional<double> v);
  void set_brake_value(std::optional<double> v);
  void set_pressure_value(std::optional<double> v);

 signals:
  void left_sideChanged();
  void tire_zonesChanged();
  void brake_enabledChanged();
  void tire_pressure_enabledChanged();
  void zone_textsChanged();
  void brake_textChanged();
  void pressureChanged();
  void partsChanged();

 private:
  void bind();
  std::string zone_units() const;

  bool left_side_ = true;
  QPointer<TireHeatGauge> tire_;
  QPointer<BrakeHeatGauge> brake_;
  DataContexts contexts_;
  int zones_ = 0;
  bool brake_enabled_ = false;
  bool pressure_enabled_ = false;
  QStringList zone_texts_;
  std::vector<QColor> zone_colors_;
  QString brake_text_;
  QColor brake_color_ = overview::kGrey;
  QString pressure_value_;
  QString pressure_units_;
  std::string brake_units_;
};

// A sensor element of the car: its value, scaled value, alert level and colour.
class OverviewIcon : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(OverviewIconBase)
  Q_PROPERTY(QString key READ key WRITE set_key NOTIFY keyChanged)
  Q_PROPERTY(bool enabled_sensor READ enabled_sensor NOTIFY boundChanged)
  Q_PROPERTY(bool bound READ bound NOTIFY boundChanged)
  Q_PROPERTY(QString text READ text NOTIFY valueChanged)
  Q_PROPERTY(QString units READ units NOTIFY boundChanged)
  Q_PROPERTY(double minval READ minval NOTIFY boundChanged)
  Q_PROPERTY(double maxval READ maxval NOTIFY boundChanged)
  Q_PROPERTY(bool inverted_scale READ inverted_scale NOTIFY boundChanged)
  Q_PROPERTY(double scaled_value READ scaled_value NOTIFY valueChanged)
  Q_PROPERTY(int alert_level READ alert_level NOTIFY alert_levelChanged)
  Q_PROPERTY(QColor heat_color READ heat_color NOTIFY valueChanged)
  Q_PROPERTY(QColor disabled_color READ disabled_color CONSTANT)
  // heat_color while enabled, disabled_color otherwise.
  Q_PROPERTY(QColor tint READ tint NOTIFY valueChanged)

 public:
  explicit OverviewIcon(QQuickItem* parent = nullptr);

  QString key() const { return key_; }
  void set_key(const QString& k);
  void set_data_contexts(const DataContexts& contexts);

  bool enabled_sensor() const { return enabled_; }
  bool bound() const { return bound_; }
  QString text() const { return text_; }
  QString units() const { return QString::fromStdString(units_); }
  double minval() const { return minval_; }
  double maxval() const { return maxval_; }
  bool inverted_scale() const { return inverted_; }
  double scaled_value() const { return scaled_; }
  std::optional<double> warn_threshold() const { return warn_; }
  std::optional<double> alert_threshold() const { return alert_; }
  int alert_level() const { return level_; }
  QColor heat_color() const { return heat_color_; }
  QColor disabled_color() const { return overview::kGrey; }
  QColor tint() const { return enabled_ && bound_ ? heat_color_ : overview::kGrey; }
  void set_value(std::optional<double> v);

 signals:
  void keyChanged();
  void boundChanged();
  void valueChanged();
  void alert_levelChanged();

 private:
  void bind();

  QString key_;
  DataContexts contexts_;
  bool bound_ = false;
  bool enabled_ = false;
  std::string units_;
  double minval_ = 0.0;
  double maxval_ = 100.0;
  bool inverted_ = false;
  std::optional<double> warn_;
  std::optional<double> alert_;
  double scaled_ = 0.0;
  int level_ = 1;
  QColor heat_color_ = overview::kGrey;
  QString text_;
};

// The engine block: coloured by the highest alert level of its four sensors.
class VEngineWidget : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(VEngineWidgetBase)
  Q_PROPERTY(QColor heat_color READ heat_color NOTIFY changed)
  Q_PROPERTY(bool any_enabled READ any_enabled NOTIFY changed)
  Q_PROPERTY(bool upper_enabled READ upper_enabled NOTIFY changed)
  Q_PROPERTY(bool lower_enabled READ lower_enabled NOTIFY changed)

 public:
  explicit VEngineWidget(QQuickItem* parent = nullptr);
  QColor heat_color() const;
  bool any_enabled() const { return upper_enabled() || lower_enabled(); }
  bool upper_enabled() const;
  bool lower_enabled() const;
  // The four sensors, found among its children; called when the car's map is set.
  void attach();

 signals:
  void changed();

 private:
  OverviewIcon* icon(const char* key) const;
  std::vector<QPointer<OverviewIcon>> icons_;
};

// One lap's car.
class OverviewPanel : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(OverviewPanelBase)
  Q_PROPERTY(bool configured READ configured NOTIFY configuredChanged)

 public:
  explicit OverviewPanel(QQuickItem* parent = nullptr);
  ~OverviewPanel() override;

  void set_channel_datas(std::map<std::string, std::shared_ptr<ChannelData>> datas);
  void set_gauge_config(const Json& config);
  // Runs the configuration now (otherwise on the next frame after either input is set).
  void configure();
  bool configured() const { return configured_; }
  void update_data_index(long long index);

  HeatmapCorner* corner(const std::string& name) const;  // "LF", "RF", "LR", "RR"
  OverviewIcon* sensor(const std::string& key) const;
  const std::vector<std::shared_ptr<ChannelDataContext>>& data_ctxs() const { return contexts_; }

 signals:
  void configuredChanged();

 private:
  void schedule_configure();

  std::optional<std::map<std::string, std::shared_ptr<ChannelData>>> channel_datas_;
  std::optional<Json> config_;
  std::vector<std::shared_ptr<ChannelDataContext>> contexts_;
  bool configured_ = false;
  bool pending_ = false;
  Lifeline lifeline_;
};

class OverviewGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(OverviewGaugeBase)
  Q_PROPERTY(int grid_rows READ grid_rows NOTIFY gridChanged)
  Q_PROPERTY(int grid_cols READ grid_cols NOTIFY gridChanged)
  Q_PROPERTY(QQuickItem* panel_grid READ panel_grid WRITE set_panel_grid NOTIFY panel_gridChanged)

 public:
  explicit OverviewGauge(QQuickItem* parent = nullptr);
  ~OverviewGauge() override;

  int grid_rows() const { return rows_; }
  int grid_cols() const { return cols_; }
  QQuickItem* panel_grid() const { return grid_; }
  void set_panel_grid(QQuickItem* g);
  const std::vector<OverviewPanel*>& panels() const { return panels_; }
  OverviewPanel* panel_of(const SourceRef& lap) const;

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void refresh_view() override;
  void update_data_index(const SourceRef& source_ref, long long index) override;

 signals:
  void gridChanged();
  void panel_gridChanged();

 protected:
  void on_gauge_config() override;

 private:
  OverviewPanel* make_panel();
  void clear_panels();

  int rows_ = 2;
  int cols_ = 2;
  QPointer<QQuickItem> grid_;
  OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>> channel_datas_;
  std::vector<OverviewPanel*> panels_;
  std::vector<std::pair<SourceRef, OverviewPanel*>> panel_by_lap_;
};

}  // namespace velquist
