#pragma once
// The linear gauge (type "Bargraph", shown as "Linear"): one channel as straight bars, one element per
// lap in a grid, each a bar filling from the value 0 to the current value with ticks, label markers, a
// sliding needle, a value read-out and a name label. The gauge lies horizontally or stands vertically
// (the grid turned a quarter counter-clockwise, texts kept upright) and its values run either way.
// Geometry is computed per element in its own frame (x along the bar from 0 to w, y across it from 0 at
// the bar's bottom edge to h); the gauge paints every element through its frame's transform.
#include "widgets/gauges/analog_geometry.h"
#include "widgets/gauges/base_gauge.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QStaticText>
#include <QTransform>

#include <array>
#include <memory>
#include <unordered_map>

namespace velquist {

// The visual settings of a linear gauge (keys of the visual_settings map; loaded in this order).
struct LinearLook {
  // The look map's keys, in the order a look map is written and loaded.
  static constexpr std::array<const char*, 40> KEYS = {
      "needle_encoded_image",      "background_encoded_image",      "mask_encoded_image",
      "show_needle",               "show_sweep_line_drawing",       "show_central_value_label",
      "show_central_channel_name", "show_central_channel_unit",     "show_label_markers",
      "show_major_ticks",          "show_minor_ticks",              "show_channel_name",
      "show_channel_unit",         "channel_alert_element",         "orientation",
      "movement_direction",        "channel_value_multiplier",      "major_ticks_value_interval",
      "label_markers_font_name",   "sweep_line_properties",         "minor_ticks_count",
      "gauge_grouping_layout",     "major_ticks_offset_pct",        "major_ticks_length_pct",
      "major_ticks_thickness_pct", "minor_ticks_offset_pct",        "minor_ticks_length_pct",
      "minor_ticks_thickness_pct", "needle_size_pct",               "needle_offset_pct",
      "central_markers_font_size_pct", "label_markers_offset_pct",  "label_markers_font_size_pct",
      "central_markers_offsets_pct", "background_color",            "label_markers_color",
      "major_ticks_color",         "minor_ticks_color",             "needle_color",
      "central_markers_color"};

  std::string needle_encoded_image;  // Base64 of a PNG; the default needle unless the look says otherwise
  std::string background_encoded_image;
  std::string mask_encoded_image;
  bool show_needle = true;
  bool show_sweep_line_drawing = true;
  bool show_central_value_label = true;
  bool show_central_channel_name = true;
  bool show_central_channel_unit = true;
  bool show_label_markers = true;
  bool show_major_ticks = true;
  bool show_minor_ticks = true;
  bool show_channel_name = true;
  bool show_channel_unit = true;
  std::string channel_alert_element = "background";
  std::string orientation = "horizontal";
  std::string movement_direction = "left-to-right";
  double channel_value_multiplier = 1;
  double major_ticks_value_interval = 1;
  std::string label_markers_font_name = "resource/fonts/QRX_regular.ttf";
  analog::SweepLineProperties sweep_line_properties{{1, 1, 1, 1}, {1, 1, 1, 1}, true, 0.02, 0.4};
  int minor_ticks_count = 4;
  std::array<int, 2> gauge_grouping_layout{2, 2};
  double major_ticks_offset_pct = 0.18;
  double major_ticks_length_pct = 0.22;
  double major_ticks_thickness_pct = 0.05;
  double minor_ticks_offset_pct = 0.22;
  double minor_ticks_length_pct = 0.18;
  double minor_ticks_thickness_pct = 0.02;
  std::array<double, 2> needle_size_pct{0.19, 0.17};
  double needle_offset_pct = 0.63;
  std::array<double, 2> central_markers_font_size_pct{0.17, 0.1};
  double label_markers_offset_pct = 0;
  double label_markers_font_size_pct = 0.14;
  std::array<std::array<double, 2>, 2> central_markers_offsets_pct{{{1.0, 1.0}, {0.0, 1.0}}};
  Rgba background_color{1, 1, 1, 1};
  Rgba label_markers_color{1, 1, 1, 1};
  Rgba major_ticks_color{1, 1, 1, 1};
  Rgba minor_ticks_color{1, 1, 1, 1};
  Rgba needle_color{0, 0, 0, 1};
  std::array<Rgba, 2> central_markers_color{Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 1}};

  bool vertical() const { return orientation == "vertical"; }
  bool reversed() const { return movement_direction == "right-to-left" || movement_direction == "top-to-bottom"; }
};

// One lap's bar. Holds the lap's values and copies of the gauge's look and channel fields.
class LinearGaugeElement {
 public:
  static inline const QString NO_DATA = QStringLiteral("No data");
  static inline const QString NO_DATA_FOR = QStringLiteral("No data for ");

  // Copies of the gauge's properties.
  LinearLook look;
  bool legacy_mode = false;
  std::string channel_name;
  std::string channel_unit;
  double min_channel_value = 0;
  double max_channel_value = 100;
  int precision = 0;
  ValueFormatter value_formatter;
  std::optional<Rgba> alert_color;
  bool is_single_element = false;
  // Per lap.
  std::shared_ptr<ChannelData> channel_values;
  double current_channel_value = 0;
  Rgba lap_color{1, 1, 1, 1};
  std::string lap_name;
  // The element's size in its own frame (w along the bar).
  double w = 0;
  double h = 0;
  // The scale the gauge chose for the element's size and font (analog::scale_for); without one, the
  // look's interval widened only as far as the tick cap needs.
  std::optional<analog::Scale> scale;

  analog::Scale drawn_scale() const;
  int major_ticks_count() const;
  double major_tick_half_width() const { return w * look.major_ticks_thickness_pct / 5; }
  double minor_tick_half_width() const;
  // (t * w) with t the value's place on the scale (min to the scale's top), mirrored when reversed; 0
  // when max <= min.
  double needle_x() const;
  // Where the value 0 lies on the bar (mirrored when reversed).
  double zero_x() const;
  // The bar's active stretch [from, to] along x; none when max <= min.
  std::optional<std::pair<double, double>> active_span() const;
  std::vector<double> major_positions() const;
  std::vector<double> minor_positions() const;
  // The label markers' values (paired in order with the major positions) and their texts.
  std::vector<std::pair<double, QString>> label_markers() const;
  // Lower-left corners of the label markers for the texts' sizes (as drawn upright on screen).
  std::vector<QPointF> label_marker_corners(const std::vector<QSizeF>& text_sizes) const;
  // Lower-left corner of a central label (which: 0 value, 1 name) of that upright text size.
  QPointF central_label_corner(int which, QSizeF text_size) const;
  QString value_text() const;
  QString name_text() const;
  Rgba active_color() const;
  // The needle's colour: the alert colour (needle part) or the look's; transparent when hidden.
  Rgba needle_tint() const;
  // A colour drawn over the background (needle, central labels): readable while an alert paints it.
  Rgba on_face(const Rgba& color) const;
  Rgba background_fill() const;
  AlertFace alert_face() const;
  // The needle's rectangle (lower-left corner and size) in the element's frame.
  QRectF needle_rect() const;
  // Takes value number index of the lap; throws std::out_of_range past the end.
  void update_data_index(long long index);
};

class LinearGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(LinearGaugeBase)

 public:
  static constexpr double MIN_SIZE = 50;
  static constexpr double PICTURE_DELAY = 0.5;
  static inline const QString DEFAULT_FONT = QStringLiteral("Roboto");

  explicit LinearGauge(QQuickItem* parent = nullptr);
  ~LinearGauge() override;

  static const std::string& get_default_encoded_image_asset();
  // The legacy look (the bar in the channel's base colour).
  Json legacy_mode_visual_settings() const;
  // The look as the gauge's properties hold it: every key of the look map in order, the pictures as the
  // Base64 of the files (a look map holds them encoded once more).
  Json look_properties() const;
  // Entering the legacy look loads its map, even when the gauge shows it already.
  void set_legacy_mode(bool legacy);
  // Sets the keys the map holds, in the look's fixed order (pictures decoded from Base64 once); unknown
  // keys and values of the wrong kind are logged and skipped. Loading never changes the needle picture
  // through show_needle.
  void load_visual_settings(const Json& map);
  // The user's needle toggle: switching on sets the default needle picture, off empties it.
  void toggle_show_needle(bool show);

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void update_data_index(const SourceRef& source_ref, long long index) override;

  const LinearLook& look() const { return look_; }
  bool legacy_mode() const { return legacy_mode_; }
  const std::optional<Rgba>& alert_color() const { return alert_color_; }
  double min_channel_value() const { return min_channel_value_; }
  double max_channel_value() const { return max_channel_value_; }
  void set_min_channel_value(double v);
  void set_max_channel_value(double v);
  const std::string& channel_name() const { return channel_name_; }
  const std::string& channel_unit() const { return channel_unit_; }
  // The channel the elements show, as a lap would set it (an editor's preview sets it by hand).
  void set_channel(std::string name, std::string unit);
  const Rgba& legacy_sweep_active_color() const { return legacy_sweep_active_color_; }
  int major_ticks_count() const;
  // The grid's elements in order, and a lap's element (null when it has none).
  std::vector<LinearGaugeElement*> elements() const;
  LinearGaugeElement* element(const SourceRef& lap) const;
  // Copies every visual property onto every element and sizes them.
  void trigger_refresh_style();
  // Empties the grid and the map of laps (an editor's preview then fills it with elements of its own);
  // the grid must be given at least one element again before it is drawn.
  void clear_elements();
  // A new element at the end of the grid, mapped to the lap.
  LinearGaugeElement* add_lap_element(const SourceRef& lap);

  // Where element number i lies: its frame's transform from element coordinates (y up) to the gauge
  // (y down), and its size along and across the bar.
  QTransform element_transform(std::size_t i) const;
  QSizeF element_size() const;
  // The grid's columns and rows: the cells the laps fill, up to the grouping layout.
  std::pair<int, int> grid_shape() const;
  // The font the markers and labels are drawn with.
  QString font_family() const { return font_family_; }
  // An element's label markers: their texts and the boxes they are drawn in (element frame, upright
  // sizes turned along the bar when vertical).
  std::vector<std::pair<QString, QRectF>> label_marker_boxes(const LinearGaugeElement& e) const;
  // The box the element's value read-out is drawn in (element frame, as the label markers'); empty
  // without a value shown.
  QRectF value_box(const LinearGaugeElement& e) const;
  // The value read-out as drawn, in its font (a long text shrunk to the element's width on screen).
  QStaticText value_static_text(const LinearGaugeElement& e, QFont* font = nullptr) const;
  // The box the element's name label is drawn in (element frame); empty without a name shown.
  QRectF name_box(const LinearGaugeElement& e) const;
  // The name label as drawn, in its font.
  QStaticText name_static_text(const LinearGaugeElement& e, QFont* font = nullptr) const;

  void paint_gauge(QPainter& painter);

 signals:
  void canvasChanged();

 protected:
  void on_gauge_config() override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  LinearGaugeElement* add_element();
  // The label markers' texts prepared in the marker font, for the element's current scale.
  std::vector<QStaticText> label_marker_texts(const LinearGaugeElement& e, QFont* font = nullptr) const;
  // Whether the labels of a scale stand apart along the element's bar.
  bool labels_apart(const LinearGaugeElement& e, const analog::Scale& scale) const;
  void render_pictures();
  void paint_element(QPainter& p, const LinearGaugeElement& e, const QTransform& frame);

  LinearLook look_;
  bool legacy_mode_ = false;
  std::string channel_name_;
  std::string channel_unit_;
  double min_channel_value_ = -3;
  double max_channel_value_ = 1;
  Rgba legacy_sweep_active_color_{1.0, 0.0, 0.0, 1};
  std::optional<Rgba> alert_color_;
  QString font_family_ = DEFAULT_FONT;
  std::vector<std::unique_ptr<LinearGaugeElement>> elements_;
  std::unordered_map<SourceRef, LinearGaugeElement*> lap_elements_;
  std::shared_ptr<Trigger> picture_trigger_;
  QImage needle_texture_;
  QImage background_texture_;
  QImage mask_texture_;
};

// Shows the painting of a gauge that paints itself (the linear gauge).
class LinearGaugeCanvas : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velquist::LinearGauge* gauge READ gauge WRITE set_gauge NOTIFY gaugeChanged)

 public:
  explicit LinearGaugeCanvas(QQuickItem* parent = nullptr);
  LinearGauge* gauge() const { return gauge_; }
  void set_gauge(LinearGauge* gauge);
  void paint(QPainter* painter) override;

 signals:
  void gaugeChanged();

 private:
  QPointer<LinearGauge> gauge_;
};

}  // namespace velquist
