#pragma once
// The track map gauge (type "Track Map"): the outline of the venue where the laps were driven, each lap's
// GPS path and a marker at its current sample, the paths optionally coloured by a heat channel with its
// legend. The venue is chosen automatically from the catalogue near the laps' centre, preferring venues
// the user picked before (kept in the preferences) and remembering the pick; the live lap's path grows
// as samples arrive. Zoom by buttons, wheel or pinch; while zoomed in the view follows the markers.
// GUI thread only; the catalogue is searched synchronously.
#include "racecalc/track/track_map.h"
#include "widgets/gauges/base_gauge.h"
#include "widgets/tracks/track_map_view.h"

#include <QPointer>
#include <QUrl>

#include <optional>
#include <set>

namespace velquist {

class AutoHideWidgetBehavior;

class TrackMapGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(TrackMapGaugeBase)
  Q_PROPERTY(double zoom_scale READ zoom_scale WRITE set_zoom_scale NOTIFY zoom_scaleChanged)
  Q_PROPERTY(bool unknown_track READ unknown_track NOTIFY unknown_trackChanged)
  Q_PROPERTY(bool has_track READ has_track NOTIFY current_trackChanged)
  Q_PROPERTY(bool zoom_in_enabled READ zoom_in_enabled NOTIFY zoom_buttonsChanged)
  Q_PROPERTY(bool zoom_out_enabled READ zoom_out_enabled NOTIFY zoom_buttonsChanged)
  Q_PROPERTY(bool has_heat READ has_heat NOTIFY heatChanged)
  Q_PROPERTY(QString heat_title READ heat_title NOTIFY heatChanged)
  Q_PROPERTY(double heat_min READ heat_min NOTIFY heatChanged)
  Q_PROPERTY(double heat_max READ heat_max NOTIFY heatChanged)
  Q_PROPERTY(QUrl generic_image READ generic_image CONSTANT)
  Q_PROPERTY(velquist::TrackMapView* track_view READ track_view CONSTANT)

 public:
  static inline const QString NO_TRACK_SELECTED_MSG = QStringLiteral("No track selected");
  static constexpr double MIN_ZOOM = 1.0;
  static constexpr double MAX_ZOOM = 10.0;
  static constexpr double ZOOM_STEP = 0.1;
  static constexpr double PINCH_FACTOR = 5e-09;
  static constexpr double RECENTER_THRESHOLD = 1.01;
  // The title label's share of the height at the bottom (TrackMapGauge.qml).
  static constexpr double TITLE_HEIGHT_SHARE = 0.1;
  static inline const char* const PREFS_SECTION = "analysis_map";
  static inline const char* const PREFS_SELECTIONS = "track_selections";
  static inline const char* const LATITUDE = "Latitude";
  static inline const char* const LONGITUDE = "Longitude";
  // Under the base folder, beside resource/.
  static inline const char* const GENERIC_IMAGE = "tavrin/uix/gauge/generic_trackmap.png";

  explicit TrackMapGauge(QQuickItem* parent = nullptr);
  ~TrackMapGauge() override;

  double zoom_scale() const { return zoom_scale_; }
  void set_zoom_scale(double zoom);
  bool unknown_track() const { return unknown_track_; }
  bool has_track() const { return current_track_.has_value(); }
  const std::optional<TrackMap>& current_track() const { return current_track_; }
  bool zoom_in_enabled() const { return zoom_in_enabled_; }
  bool zoom_out_enabled() const { return zoom_out_enabled_; }
  bool has_heat() const { return has_heat_; }
  QString heat_title() const { return heat_title_; }
  double heat_min() const { return heat_min_; }
  double heat_max() const { return heat_max_; }
  QUrl generic_image() const;
  TrackMapView* track_view() const { return view_; }
  QQuickItem* holder() const { return holder_; }

  // The key of a lap's path and marker in the track view.
  static std::string lap_key(const SourceRef& lap) { return lap.to_string(); }

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) override;
  // Throws std::out_of_range for an index beyond the lap's data; a lap not held changes nothing.
  void update_data_index(const SourceRef& source_ref, long long index) override;
  void clear_data(const SourceRef& source_ref) override;
  void refresh_view() override;
  QList<QQuickItem*> create_option_buttons() override;
  void destroy_gauge() override;

  // "Track" / track_id of the configuration.
  std::optional<std::string> get_selected_trackmap_id() const;
  // Picks and shows the venue of the laps; false when none was found.
  bool select_track();

  Q_INVOKABLE void zoom_in(bool unlimited = false);
  Q_INVOKABLE void zoom_out();
  Q_INVOKABLE void center();
  // Two fingers: the second touch starts the pinch at that distance; moves zoom by the change.
  void pinch_begin(double distance);
  void pinch_move(double distance);
  void pinch_end() { pinch_last_delta_ = 0; }

 signals:
  void zoom_scaleChanged();
  void unknown_trackChanged();
  void current_trackChanged();
  void zoom_buttonsChanged();
  void heatChanged();

 protected:
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
  void wheelEvent(QWheelEvent* event) override;
  void touchEvent(QTouchEvent* event) override;

 private:
  using Path = std::vector<GeoPoint>;
  const std::vector<std::shared_ptr<ChannelData>>* data_of(const std::string& channel) const;
  std::shared_ptr<ChannelData> lap_data(const std::string& channel, const SourceRef& lap) const;
  // Every lap's path: (lap, its points, the sample index of each point). Empty without both channels.
  struct LapPath {
    SourceRef lap;
    Path points;
    std::vector<std::size_t> samples;
  };
  std::vector<LapPath> lap_paths(bool* mismatch = nullptr) const;
  // "Heat" / channel of the configuration, or empty.
  std::string heat_channel_name() const;
  // The lap's heat value at each point of its path; none without heat data for the lap.
  std::optional<std::vector<double>> heat_values(const LapPath& path) const;
  std::vector<std::string> remembered_selections();
  void show_track(const TrackMap& track);
  void layout_view();
  void update_zoom_buttons();
  void set_unknown_track(bool unknown);
  void set_heat(bool shown, const QString& title, double min, double max);

  OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>> gauge_data_;
  QQuickItem* container_ = nullptr;
  QQuickItem* holder_ = nullptr;
  TrackMapView* view_ = nullptr;
  AutoHideWidgetBehavior* overlay_ = nullptr;
  QPointer<QQuickItem> zoom_in_button_, zoom_out_button_;
  double zoom_scale_ = 1.0;
  std::optional<TrackMap> current_track_;
  bool unknown_track_ = false;
  bool zoom_in_enabled_ = true;
  bool zoom_out_enabled_ = false;
  bool has_heat_ = false;
  QString heat_title_;
  double heat_min_ = 0, heat_max_ = 0;
  double pinch_start_ = 0, pinch_last_delta_ = 0;
  std::set<int> touches_;
};

}  // namespace velquist
