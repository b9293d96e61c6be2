#pragma once
// The analog gauge (type "Analog"): one channel on a round dial with major and minor ticks, label
// markers, a central read-out and, per lap (at most four), a needle and a sweep ring from the start of
// the scale to the lap's value. The look comes from the "Settings" tab's visual_settings; without them
// the gauge shows the legacy look (a plain sweep). The gauge computes the geometry and paints the dial
// with QPainter: the background, the tick/label layers and the sweep rings (background arc, glow and active
// arc over the whole scale) are cached pictures drawn again only when their inputs change, so a value
// change copies the pictures, reveals each active ring up to its value (the wedges of it before the value,
// and the one the value's edge crosses cut there), copies the central labels from pictures (the name's of
// its text; a large value's of its characters, else of its text, the last few kept) and draws the needles.
// AnalogDial (AnalogGauge.qml) shows the painting.
#include "widgets/gauges/analog_geometry.h"
#include "widgets/gauges/base_gauge.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QStaticText>
#include <QTransform>

#include <array>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace velquist {

// The visual settings of an analog gauge (keys of the visual_settings map, in their order). Pictures
// and the font are held as Base64 text of the file (the map holds them encoded once more).
struct AnalogLook {
  double angle_start = 0;
  double angle_end = 270;
  double extra_angle = 0;
  double major_ticks_value_interval = 10;
  int minor_ticks_count = 4;
  Rgba background_color{1, 1, 1, 1};
  Rgba label_markers_color{0, 0, 0, 1};
  Rgba major_ticks_color{0, 0, 0, 1};
  Rgba minor_ticks_color{0, 0, 0, 1};
  Rgba needle_color{1, 0, 0, 1};
  std::string needle_encoded_image;  // the default needle unless the look says otherwise
  std::string value_markers_encoded_font;
  std::string background_encoded_image;
  Json assets_md5_hash = Json{{"background", ""}, {"needle", ""}, {"mask", ""}, {"font", ""}};
  double label_markers_offset_pct = 0.15;
  double label_markers_font_size_pct = 0.07;
  double major_ticks_offset_pct = 0.0;
  double major_ticks_height_pct = 0.1;
  double major_ticks_width_pct = 0.06;
  double minor_ticks_offset_pct = 0;
  double minor_ticks_height_pct = 0.06;
  double minor_ticks_width_pct = 0.01;
  std::array<double, 2> needle_size_pct{0.1, 0.514};
  double needle_offset_pct = -0.1;
  bool show_label_markers = true;
  bool show_major_ticks = true;
  bool show_minor_ticks = true;
  double channel_value_multiplier = 1;
  bool show_central_value_label = true;
  bool show_central_channel_name = true;
  bool show_central_channel_unit = true;
  std::array<Rgba, 2> central_markers_color{Rgba{1, 0, 0, 1}, Rgba{0, 0, 0, 1}};
  std::array<std::array<double, 2>, 2> central_markers_offsets_pct{{{0.5, 0.75}, {0.5, 0.25}}};
  std::array<double, 2> central_markers_font_size_pct{0.08, 0.08};
  bool show_needle = true;
  bool show_sweep_line_drawing = true;
  analog::SweepLineProperties sweep_line_properties;
  std::string channel_alert_element = "background";
};

class AnalogGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(AnalogGaugeBase)

 public:
  static constexpr double MIN_SIZE = 50;
  static constexpr double PICTURE_DELAY = 0.5;
  // Rebuilds are gathered this long while the gauge is new (configuration and look arrive together).
  static constexpr double EARLY_REBUILD_DELAY = 0.25;
  static constexpr double EARLY_PERIOD = 2.5;
  static inline const QString DEFAULT_FONT = QStringLiteral("Roboto");
  static inline const QString NO_DATA = QStringLiteral("No data");
  static inline const QString NO_DATA_FOR = QStringLiteral("No data for ");

  explicit AnalogGauge(QQuickItem* parent = nullptr);
  ~AnalogGauge() override;

  // The default needle picture (Base64 of the PNG), read once.
  static const std::string& get_default_needle_encoded_image();
  // The legacy look for the current range and lap count.
  Json legacy_mode_visual_settings() const;
  // Sets each key of the map in order (pictures and font decoded from Base64 once); unknown keys and
  // values of the wrong kind are logged and skipped.
  void load_visual_settings(const Json& map);

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void update_data_index(const SourceRef& source_ref, long long index) override;

  // ---- state (also filled directly by the look editor's preview) ----
  const AnalogLook& look() const { return look_; }
  bool legacy_mode() const { return legacy_mode_; }
  void set_legacy_mode(bool legacy);
  const std::vector<SourceRef>& laps_source_ref() const { return laps_source_ref_; }
  std::size_t active_laps_count() const { return laps_source_ref_.size(); }
  double current_value(const SourceRef& lap) const;
  void set_current_value(const SourceRef& lap, double value);
  Rgba lap_color(const SourceRef& lap) const;
  QString lap_name(const SourceRef& lap) const;
  const std::string& channel_name() const { return channel_name_; }
  const std::string& channel_unit() const { return channel_unit_; }
  double min_channel_value() const { return min_channel_value_; }
  double max_channel_value() const { return max_channel_value_; }
  void set_range(double min, double max);
  const std::optional<Rgba>& alert_color() const { return alert_color_; }
  const QString& label_markers_font_name() const { return label_markers_font_name_; }
  void set_label_markers_font_name(const QString& name);
  void set_channel(const std::string& name, const std::string& unit);

  // ---- what the look editor's preview needs ----
  // The look as the gauge's properties hold it: the keys of the map, pictures and the font as the Base64
  // of the file (the map holds them encoded once more).
  Json look_properties() const;
  // Simulated laps: the laps' entries for keys 0 .. count - 1 (value 0, the names "1 : Lap 1" ..., the
  // colours red, green, blue, magenta, the values 0 to 49), the list shrinking before and growing after
  // them so no listed lap lacks its entries.
  void simulate_laps(int count);
  // Sets the value of every listed lap, in list order (laps beyond the list of values keep theirs).
  void set_lap_values(const std::vector<double>& values);

  // The dial is round: a control over a corner of its cell is not over it, and the part of the cell
  // that shows the most of it is the one with the largest circle.
  bool draws_under(const QRectF& area, QSizeF size) const override;
  double layout_score(QSizeF size) const override;

  // ---- geometry, for the dial's current size ----
  double diameter() const;
  QPointF centre() const { return {std::max(width(), MIN_SIZE) / 2, std::max(height(), MIN_SIZE) / 2}; }
  int angle_range() const { return analog::angle_range(look_.angle_start, look_.angle_end); }
  int major_ticks_count() const;
  std::vector<double> major_tick_angles() const;
  std::vector<double> minor_tick_angles() const;
  // The scale drawn: the look's interval, or a wider one where that cannot cover the range within the
  // tick cap with its labels apart (analog::scale_for).
  const analog::Scale& scale() const { return scale_; }
  // Label markers as (value, angle) pairs, and their texts. The values are computed even when the
  // markers are hidden: the scale's top depends on them.
  std::vector<std::pair<double, double>> label_markers() const;
  QString label_marker_text(double value) const;
  const std::vector<double>& label_markers_values() const { return label_markers_values_; }
  // The label markers' texts and the boxes they are drawn in, at the dial's current size.
  std::vector<std::pair<QString, QRectF>> label_marker_boxes() const;
  double scale_top() const;
  double needle_angle(const SourceRef& lap) const;
  // Half-widths of the two tick kinds.
  double major_tick_half_width() const;
  double minor_tick_half_width() const;
  analog::Ring sweep_ring(int position) const;
  // The active sweep colour and the needle tint of a lap, the background fill.
  Rgba sweep_active_color(const SourceRef& lap) const;
  Rgba needle_tint(const SourceRef& lap) const;
  // A colour drawn over the face (needle, central labels): readable while an alert paints the face.
  Rgba on_face(const Rgba& color) const;
  Rgba background_fill() const;
  AlertFace alert_face() const;
  // Whether the dial says "No data": no lap, or one lap without a value yet.
  bool shows_no_data() const;
  // The needle's rectangle before it is turned (item coordinates).
  QRectF needle_rect() const;
  // The central read-out: plain text with one lap, rich text (names escaped) with several; "No data"
  // without a value (no lap, or the live lap before its first sample), "No data for RPM" when the look
  // shows no name. And the name label (rich text when the multiplier adds a line), naming the configured
  // channel until data comes.
  QString central_value_text() const;
  QString central_name_text() const;
  // Top-left of a central label of that size (which: 0 the value, 1 the name, moved as name_shift says).
  QPointF central_label_position(int which, QSizeF size) const;
  // The box a central label's text is laid out in at the dial's current size (empty without text).
  QRectF central_label_rect(int which) const;
  // The name label's font size and how far it is moved towards the centre: the look's size and place,
  // unless the name would run into a label marker (as a long name does above 6 o'clock on a scale that
  // goes round past it): then a little smaller (down to three quarters), and then nearer the centre, no
  // further than the centre itself.
  double name_font_size() const { return name_fit().first; }
  double name_shift() const { return name_fit().second; }

  // How the sweep rings are painted: from the cached ring pictures, or stroked anew (the reference the
  // cached painting matches, kept for the tests and the benchmark).
  enum class SweepPainting { cached, stroked };
  // How the central labels are painted: copied from the pictures of their texts, or drawn as text anew (the
  // reference the pictures match, kept for the tests and the benchmark).
  enum class LabelPainting { cached, drawn };
  // The degrees of scale each cached wedge of an active sweep ring covers: the wedge a value's edge crosses
  // is cut there pixel by pixel, the others are copied whole.
  static constexpr double WEDGE = 30;
  // Texts of the value read-out whose pictures are kept (several laps' read-outs).
  static constexpr std::size_t VALUE_PICTURES = 16;
  // A lone lap's value, drawn from 64 device pixels up (where Qt fills glyph outlines rather than copy its
  // cached glyphs), is put together from pictures of its characters, each at 1/GLYPH_PHASES of a pixel.
  static constexpr double GLYPH_PICTURES_FROM = 64;
  static constexpr int GLYPH_PHASES = 16;
  // Paints the dial into an area of the gauge's size.
  void paint_dial(QPainter& painter, SweepPainting sweeps = SweepPainting::cached,
                  LabelPainting labels = LabelPainting::cached);
  // How often the cached layers, the cached sweep ring pictures and the labels' pictures were drawn (tests
  // and the benchmark watch them).
  int static_rebuilds() const { return static_rebuilds_; }
  int sweep_pictures_drawn() const { return sweep_pictures_drawn_; }
  int label_pictures_drawn() const { return label_pictures_drawn_; }
  int glyph_pictures_drawn() const { return glyph_pictures_drawn_; }

 signals:
  // The dial must be repainted.
  void dialChanged();

 protected:
  void on_gauge_config() override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  void apply_legacy_look();
  void refresh_label_markers_values();
  // The name label's text, and its box, at a font size and moved that far towards the centre.
  QString name_text_at(double font_size) const;
  QRectF name_box_at(double font_size, double shift) const;
  // Top-left of a central label of that size at the look's offsets.
  QPointF offset_label_position(int which, QSizeF size) const;
  const std::pair<double, double>& name_fit() const;
  // The labels of a scale with their text boxes on a dial of diameter g centred on c.
  std::vector<std::pair<QString, QRectF>> label_boxes(const analog::Scale& scale, double g, QPointF c) const;
  bool labels_apart(const analog::Scale& scale) const;
  void request_static_rebuild();
  void rebuild_static_layers();
  void render_pictures();
  void apply_font();
  void repaint() { emit dialChanged(); }
  void draw_label(QPainter& p, QStaticText& text, const QString& content, bool rich, const QFont& font,
                  const Rgba& color, Qt::Alignment align);
  // A central label laid out (and drawn, unless `draw` is false) as text where it belongs: the value (which:
  // 0) or the name (1).
  void draw_central_label(QPainter& p, int which, const QString& content, bool draw = true);
  // A central label's picture of its text (drawn when it is not kept), copied onto the dial.
  void paint_label_picture(QPainter& p, int which, const QString& content);
  // A lone lap's value from the pictures of its characters; false when it cannot be (drawn otherwise).
  bool paint_value_glyphs(QPainter& p, const QString& content);
  QFont font_of_size(double pixel_size, bool bold = false) const;
  // Part of a cached picture and where its top-left corner lies on the dial.
  struct SweepPiece {
    QPoint origin;
    QImage pixels;
  };
  // The ring of the lap at `position`: its path's rectangle, how far its strokes reach either side, and
  // where its pictures lie on the dial.
  struct RingPath {
    analog::Ring ring;
    QRectF rect;
    double reach;  // the widest stroke's half-width (the glow band's with glow)
    QPoint origin;
    QSize picture_size;
  };
  RingPath ring_path(int position) const;
  void paint_sweeps_stroked(QPainter& p);
  void paint_sweeps_cached(QPainter& p, QSize size);
  // A picture of one ring's strokes over the whole scale, the size of the ring's square.
  QImage draw_ring_picture(const RingPath& path, const std::function<void(QPainter&, const QRectF&)>& stroke);
  // The wedges of WEDGE degrees of a picture of strokes that begin at `start` (clockwise from 12 o'clock
  // about c) and run over `range`: each pixel goes to the wedge its centre lies in, those just before the
  // start (the strokes' antialiased ends) to the first, those past the end to the last.
  static std::vector<SweepPiece> cut_into_wedges(const SweepPiece& picture, QPointF c, double start, double range);
  // The pixels of a wedge up to the edge from c at `angle`, antialiased across it.
  static QImage up_to_edge(const SweepPiece& wedge, QPointF c, double angle);

  AnalogLook look_;
  bool legacy_mode_ = false;
  std::vector<SourceRef> laps_source_ref_;
  std::unordered_map<SourceRef, double> current_values_;
  std::unordered_map<SourceRef, std::shared_ptr<ChannelData>> lap_values_;
  std::unordered_map<SourceRef, Rgba> laps_color_;
  std::unordered_map<SourceRef, QString> laps_name_;
  std::string channel_name_;
  std::string channel_unit_;
  double min_channel_value_ = 0;
  double max_channel_value_ = 100;
  std::optional<Rgba> alert_color_;
  QString label_markers_font_name_ = DEFAULT_FONT;
  QString font_family_ = DEFAULT_FONT;
  analog::Scale scale_;
  std::vector<double> label_markers_values_;

  double created_at_ = 0;
  std::shared_ptr<Trigger> rebuild_trigger_;
  std::shared_ptr<Trigger> picture_trigger_;
  bool static_dirty_ = true;
  int static_rebuilds_ = 0;
  QImage under_layer_;  // background
  Rgba under_fill_{-1, -1, -1, -1};  // the background's colour in it
  QImage over_layer_;   // ticks and label markers
  bool under_layer_drawn_ = false;  // whether the layers hold anything
  bool over_layer_drawn_ = false;
  // What the sweep ring pictures were drawn for; any change draws them again.
  struct SweepKey {
    QSize size;
    std::size_t laps = 0;
    analog::SweepLineProperties properties;
    double angle_start = 0;
    int angle_range = 0;
    bool operator==(const SweepKey&) const = default;
  };
  // One ring's pictures: its background arc over the whole scale, and its glow and active arc over the
  // whole scale cut into wedges of the scale (each pixel in exactly one), in the two colours last drawn (an
  // alert colour comes and goes without drawing the ring again), newest first.
  struct SweepRing {
    SweepPiece background;
    std::array<std::pair<Rgba, std::vector<SweepPiece>>, 2> active;
  };
  SweepKey sweep_key_;
  std::vector<SweepRing> sweep_rings_;
  int sweep_pictures_drawn_ = 0;
  QImage needle_picture_;
  QImage background_picture_;
  std::unordered_map<SourceRef, std::pair<Rgba, QImage>> tinted_needles_;
  QStaticText value_text_;
  QStaticText name_text_;
  // name_fit() as last worked out; any rebuild of the cached layers works it out again.
  mutable std::optional<std::pair<double, double>> name_fit_;
  // The central labels' pictures (the value's, the name's), newest first, for the painter's transform they
  // were drawn under; the cached layers' rebuild (any change of look, size, font or channel) lets them go.
  struct LabelPicture {
    QString text;
    QPoint origin;  // device pixels
    QImage pixels;
  };
  std::array<std::list<LabelPicture>, 2> label_pictures_;
  QTransform label_pictures_transform_;
  int label_pictures_drawn_ = 0;
  // The value's character pictures by character and phase (x, y), for the painter's scale they were drawn
  // at; each with where its top-left corner lies from the pen's whole-pixel position.
  struct GlyphPicture {
    QPoint offset;
    QImage pixels;
  };
  std::map<std::tuple<char16_t, int, int>, GlyphPicture> glyph_pictures_;
  double glyph_pictures_scale_ = 0;
  int glyph_pictures_drawn_ = 0;
};

// Shows an analog gauge's painting.
class AnalogDial : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velquist::AnalogGauge* gauge READ gauge WRITE set_gauge NOTIFY gaugeChanged)

 public:
  explicit AnalogDial(QQuickItem* parent = nullptr);
  AnalogGauge* gauge() const { return gauge_; }
  void set_gauge(AnalogGauge* gauge);
  void paint(QPainter* painter) override;

 signals:
  void gaugeChanged();

 private:
  QPointer<AnalogGauge> gauge_;
};

}  // namespace velquist
