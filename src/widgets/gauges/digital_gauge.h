#pragma once
// The digital gauge (type "Digital"): the value of one channel at the data index as a numeric read-out,
// one element per lap in a grid, with the channel name and unit as edge labels, "Text Values" rules
// that replace a formatted value by a text, and alert colours on the background, outline or value. The
// look comes from the "Settings" tab's visual_settings; a configuration without them shows the legacy
// look. The logic is here; DigitalGauge.qml and DigitalGaugeElement.qml draw it.
#include "widgets/gauges/base_gauge.h"

#include <QImage>
#include <QPointer>
#include <QRectF>

#include <array>
#include <map>
#include <unordered_map>

namespace velquist {

// The visual settings of a digital gauge (keys of the visual_settings map, in their order).
struct DigitalLook {
  // The look map's keys, in the order a look map is written.
  static constexpr std::array<const char*, 15> KEYS = {
      "corner_radius_pct",  "outline_thickness_pct", "background_color",         "outline_color",
      "channel_alert_element", "channel_name_position", "channel_unit_position", "channel_labels_colors",
      "background_encoded_image", "assets_md5_hash", "show_channel_name",        "show_channel_unit",
      "show_outline",       "channel_labels_font_size_pct", "gauge_grouping_layout"};

  double corner_radius_pct = 0.25;
  double outline_thickness_pct = 0.05;
  Rgba background_color{0.5, 0.5, 0.5, 1};
  Rgba outline_color{0, 0, 1, 1};
  std::string channel_alert_element = "background";
  std::string channel_name_position = "bottom";
  std::string channel_unit_position = "bottom";
  std::array<Rgba, 3> channel_labels_colors{Rgba{0, 0, 0, 1}, Rgba{0, 0, 0, 1}, Rgba{0, 0, 0, 1}};
  // In memory the Base64 text of the PNG (the map holds it encoded once more); empty: no picture.
  std::string background_encoded_image;
  Json assets_md5_hash = Json{{"background", ""}, {"font", ""}};
  bool show_channel_name = true;
  bool show_channel_unit = true;
  bool show_outline = false;
  std::array<double, 3> channel_labels_font_size_pct{0.2, 0.08, 0.08};
  std::array<int, 2> gauge_grouping_layout{2, 2};
};

// Black or white, whichever reads better on the background.
Rgba contrast_text_color(const Rgba& background);

// One lap's read-out.
class DigitalGaugeElement : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(DigitalGaugeElementBase)
  Q_PROPERTY(QString value_text READ value_text NOTIFY value_textChanged)
  Q_PROPERTY(QColor value_color READ value_color NOTIFY styleChanged)
  Q_PROPERTY(int value_font_size READ value_font_size NOTIFY styleChanged)
  Q_PROPERTY(QColor fill_color READ fill_color NOTIFY styleChanged)
  Q_PROPERTY(QString background_source READ background_source NOTIFY styleChanged)
  Q_PROPERTY(bool outline_shown READ outline_shown NOTIFY styleChanged)
  Q_PROPERTY(QColor outline_draw_color READ outline_draw_color NOTIFY styleChanged)
  Q_PROPERTY(double corner_radius READ corner_radius NOTIFY styleChanged)
  Q_PROPERTY(double outline_thickness READ outline_thickness NOTIFY styleChanged)
  Q_PROPERTY(QString top_name READ top_name NOTIFY styleChanged)
  Q_PROPERTY(QString top_unit READ top_unit NOTIFY styleChanged)
  Q_PROPERTY(QString bottom_name READ bottom_name NOTIFY styleChanged)
  Q_PROPERTY(QString bottom_unit READ bottom_unit NOTIFY styleChanged)
  Q_PROPERTY(QColor name_color READ name_color NOTIFY styleChanged)
  Q_PROPERTY(QColor unit_color READ unit_color NOTIFY styleChanged)
  Q_PROPERTY(int name_font_size READ name_font_size NOTIFY styleChanged)
  Q_PROPERTY(int unit_font_size READ unit_font_size NOTIFY styleChanged)

 public:
  static inline const QString NO_DATA = QStringLiteral("No data");

  explicit DigitalGaugeElement(QQuickItem* parent = nullptr);

  // What the gauge copies onto its elements.
  DigitalLook look;
  bool legacy_mode = false;
  std::string channel_name;
  std::string channel_unit;
  std::map<QString, QString> comparison_rules;
  std::optional<Rgba> alert_color;
  ValueFormatter value_formatter;
  // The rendered background picture (fitted to the gauge), shared by all elements.
  QImage background_texture;
  // Per lap.
  std::shared_ptr<ChannelData> channel_values;
  double current_channel_value = 0;
  Rgba lap_color{1, 1, 1, 1};
  std::string lap_name;
  bool is_single_element = false;

  // Recomputes every derived value after the fields above changed.
  void refresh_style();
  // Only the alert colour changed.
  void set_alert_color(const std::optional<Rgba>& color);
  // Takes value number index of the lap; throws std::out_of_range past the end.
  void update_data_index(long long index);
  // Empty values, white lap colour, no names, no formatter: shows "No data".
  void reset_data();

  QString value_text() const { return value_text_; }
  QColor value_color() const;
  int value_font_size() const { return int(height() * look.channel_labels_font_size_pct[0]); }
  QColor fill_color() const;
  QString background_source() const { return background_source_; }
  bool outline_shown() const { return look.show_outline; }
  QColor outline_draw_color() const;
  double corner_radius() const { return corner_radius_for(std::min(width(), height()), look); }
  double outline_thickness() const { return outline_thickness_for(std::min(width(), height()), look); }
  QString top_name() const { return edge_parts("top").first; }
  QString top_unit() const { return edge_parts("top").second; }
  QString bottom_name() const { return edge_parts("bottom").first; }
  QString bottom_unit() const { return edge_parts("bottom").second; }
  QColor name_color() const;
  QColor unit_color() const;
  int name_font_size() const { return int(height() * look.channel_labels_font_size_pct[1]); }
  int unit_font_size() const { return int(height() * look.channel_labels_font_size_pct[2]); }

  // The value text for a value: the formatter's text, or its rule's replacement; "No data" without a
  // formatter, without values, or for a missing value.
  QString compute_value_text() const;
  // Whether it shows a value of its channel (not "No data").
  bool shows_value() const;
  Rgba compute_value_color() const;
  Rgba compute_fill_color() const;
  // A colour drawn over the background (value, edge labels): readable while an alert paints it.
  Rgba on_face(const Rgba& color) const;
  AlertFace alert_face() const;
  Rgba compute_outline_color() const;
  // The name part and the unit part (" / " first when it follows the name on the same edge) of an edge.
  std::pair<QString, QString> edge_parts(const std::string& edge) const;

  // Geometry for the element's smaller side m: t = max(1, m * thickness_pct / 3); radius =
  // max(t, min(m / 2, m * corner_pct / 2)).
  static double outline_thickness_for(double m, const DigitalLook& look);
  static double corner_radius_for(double m, const DigitalLook& look);
  // The part of the outline hidden behind an edge label (item coordinates, y down): centred on the
  // label's centre x, text width + dp(12) wide, from the element's centre a height / 1.5 up (top) or
  // down (bottom); empty without text.
  Q_INVOKABLE QRectF clip_rect(bool top, double label_centre_x, double text_width) const;

 signals:
  void value_textChanged();
  void styleChanged();

 protected:
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  void set_value_text(const QString& text);
  void render_background();

  QString value_text_ = NO_DATA;
  QString background_source_;
  QImage tinted_source_;
  Rgba tinted_with_{-1, -1, -1, -1};
};

class DigitalGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(DigitalGaugeBase)
  Q_PROPERTY(int grid_columns READ grid_columns NOTIFY layoutChanged)
  Q_PROPERTY(int grid_rows READ grid_rows NOTIFY layoutChanged)
  Q_PROPERTY(double grid_spacing READ grid_spacing NOTIFY layoutChanged)
  // Where the elements go (the look's grid); the gauge itself when unset.
  Q_PROPERTY(QQuickItem* element_container READ element_container WRITE set_element_container NOTIFY
                 element_containerChanged)

 public:
  static constexpr double MIN_SIZE = 50;
  static constexpr double PICTURE_DELAY = 0.5;

  explicit DigitalGauge(QQuickItem* parent = nullptr);
  ~DigitalGauge() override;

  // The legacy look's map, and the one this gauge's legacy look has now.
  static Json legacy_mode_visual_settings(const Rgba& legacy_background_color);
  Json legacy_mode_visual_settings() const { return legacy_mode_visual_settings(legacy_background_color_); }
  // The look as the gauge's properties hold it: every key of the look map in order, the picture as the
  // Base64 of the file (a look map holds it encoded once more).
  Json look_properties() const;
  // Entering the legacy look loads its map, even when the gauge shows it already.
  void set_legacy_mode(bool legacy);
  // Sets each key of the map in order (the picture decoded from Base64 once); unknown keys and values of
  // the wrong kind are logged and skipped.
  void load_visual_settings(const Json& map);

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void update_data_index(const SourceRef& source_ref, long long index) override;

  const DigitalLook& look() const { return look_; }
  bool legacy_mode() const { return legacy_mode_; }
  const Rgba& legacy_background_color() const { return legacy_background_color_; }
  const std::map<QString, QString>& comparison_rules() const { return comparison_rules_; }
  const std::optional<Rgba>& alert_color() const { return alert_color_; }
  const std::string& channel_name() const { return channel_name_; }
  const std::string& channel_unit() const { return channel_unit_; }
  // The channel the elements show, as a lap would set it (an editor's preview sets it by hand).
  void set_channel(std::string name, std::string unit);
  // The grid's elements in order, and a lap's element (null when it has none).
  const std::vector<DigitalGaugeElement*>& elements() const { return elements_; }
  DigitalGaugeElement* element(const SourceRef& lap) const;

  // The grid lays out the cells its elements fill, up to the grouping layout: a lap alone fills the
  // gauge (its name as readable as the gauge allows), two laps of a [1, 4] layout share it in two rows.
  int grid_columns() const;
  int grid_rows() const;
  double grid_spacing() const;
  QQuickItem* element_container() const { return element_container_; }
  void set_element_container(QQuickItem* container);

  // Copies every visual property onto every element (only the alert colour when alert_only).
  void refresh_elements_style(bool alert_only = false);
  // Empties the grid and the map of laps (an editor's preview then fills it with elements of its own).
  void clear_elements();
  // A new element at the end of the grid, mapped to the lap.
  DigitalGaugeElement* add_lap_element(const SourceRef& lap);

 signals:
  void layoutChanged();
  void element_containerChanged();

 protected:
  void on_gauge_config() override;
  void componentComplete() override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  DigitalGaugeElement* make_element();
  void render_picture();

  DigitalLook look_;
  bool legacy_mode_ = false;
  Rgba legacy_background_color_{0.5, 0.5, 0.5, 1};
  std::map<QString, QString> comparison_rules_;
  std::optional<Rgba> alert_color_;
  std::string channel_name_;
  std::string channel_unit_;
  QImage background_texture_;
  std::vector<DigitalGaugeElement*> elements_;
  std::unordered_map<SourceRef, DigitalGaugeElement*> lap_elements_;
  QPointer<QQuickItem> element_container_;
  std::shared_ptr<Trigger> picture_trigger_;
};

}  // namespace velquist
