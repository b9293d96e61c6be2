#pragma once
// The track map: a track outline with its start/finish, finish and numbered sector icons, keyed driving
// paths (plain, or coloured by a channel's value as heat runs) and keyed round markers, in a Mercator
// projection fitted to the widget and centred in it. RaceTrackView shows a whole venue record in one.
//
// Positions are kept projected and unshifted; each fit takes the lower-left corner of everything added
// so far as its origin, so paths added at different times always line up. The outline and paths are
// painted into one buffer image shown as one textured rectangle; a live trace is extended and trimmed
// without repainting the rest, and each marker is its own ring that moves without any repaint.
// Drawing coordinates are those of the layout language: origin at the widget's lower-left corner, y up.
// GUI thread only.
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "util/frame_clock.h"
#include "util/ordered_map.h"

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class TrackMapView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool simplified_view READ simplified_view WRITE set_simplified_view NOTIFY simplified_viewChanged)
  Q_PROPERTY(double heat_min READ heat_min WRITE set_heat_min NOTIFY heat_rangeChanged)
  Q_PROPERTY(double heat_max READ heat_max WRITE set_heat_max NOTIFY heat_rangeChanged)
  // Points as [latitude, longitude]; undefined or an empty list for none.
  Q_PROPERTY(QVariant start_point READ start_point_variant WRITE set_start_point_variant NOTIFY start_pointChanged)
  Q_PROPERTY(QVariant finish_point READ finish_point_variant WRITE set_finish_point_variant NOTIFY finish_pointChanged)
  Q_PROPERTY(QVariantList sector_points READ sector_points_variant WRITE set_sector_points_variant NOTIFY sector_pointsChanged)
  Q_PROPERTY(QColor start_point_color READ start_point_color WRITE set_start_point_color NOTIFY start_point_colorChanged)
  Q_PROPERTY(QColor finish_point_color READ finish_point_color WRITE set_finish_point_color NOTIFY finish_point_colorChanged)
  Q_PROPERTY(QColor sector_point_color READ sector_point_color WRITE set_sector_point_color NOTIFY sector_point_colorChanged)
  Q_PROPERTY(QColor track_color READ track_color WRITE set_track_color NOTIFY track_colorChanged)
  Q_PROPERTY(double marker_scale READ marker_scale WRITE set_marker_scale NOTIFY marker_scaleChanged)
  Q_PROPERTY(double target_scale READ target_scale WRITE set_target_scale NOTIFY target_scaleChanged)

 public:
  static constexpr double MIN_DISTANCE_BETWEEN_POINTS = 2e-06;  // projected units (radians of longitude)
  static constexpr double MIN_PADDING = 1;                      // pixel on each side
  static constexpr double DEFAULT_TARGET_WIDTH_SCALE = 0.04;    // fractions of the widget height
  static constexpr double DEFAULT_TRACK_WIDTH_SCALE = 0.01;
  static constexpr double DEFAULT_MARKER_WIDTH_SCALE = 0.015;
  static constexpr double DEFAULT_PATH_WIDTH_SCALE = 0.002;
  static constexpr double DEFAULT_HEAT_WIDTH_SCALE = 0.01;
  static constexpr double HEAT_MAP_WIDTH_STEP = 5;  // pixels
  static constexpr double REDRAW_TRIGGER = 0.2;     // seconds
  // The Mercator projection is finite only short of the poles; latitudes beyond are drawn at the limit.
  static constexpr double MERCATOR_LIMIT_DEGREES = 85.05112878;

  struct Point {
    double x = 0, y = 0;
  };
  struct MarkerPoint {
    std::optional<Point> point;  // projected; no value until first positioned (the drawing's corner)
    QColor color;
  };
  struct TrackPath {
    std::vector<Point> path;  // projected coordinates of the kept points
    QColor color;
    double path_scale = 0;  // input points per kept point
    bool line = false;      // drawn as a plain line, which append_path extends
  };

  explicit TrackMapView(QQuickItem* parent = nullptr);
  ~TrackMapView() override;

  // Projected position of a point: longitude in radians and the Mercator ordinate of the latitude.
  static Point project(const GeoPoint& point);

  void setTrackPoints(const std::vector<GeoPoint>& points);
  void add_path(const std::string& key, const std::vector<GeoPoint>& points, const QColor& color);
  void append_path(const std::string& key, const std::vector<GeoPoint>& points);
  void remove_points_from_path(const std::string& key, std::size_t n);
  void remove_path(const std::string& key);
  void clear_path(const std::string& key);
  void clear_paths();
  const TrackPath* get_path(const std::string& key) const { return paths_.find(key); }

  void set_heat_range(double min, double max);
  void add_heat_values(const std::string& key, const std::vector<double>& values);
  void remove_heat_values(const std::string& key);
  void clear_heat_values();

  void add_marker(const std::string& key, const QColor& color);
  void remove_marker(const std::string& key);
  void clear_markers();
  const MarkerPoint* get_marker(const std::string& key) const { return markers_.find(key); }
  // Moves the marker (when a point is given) and its ring; returns its centre in the parent item's
  // coordinates, or no value when the marker does not exist or was not drawn yet.
  std::optional<QPointF> update_marker(const std::string& key, const std::optional<GeoPoint>& point = std::nullopt);

  // Draws at once with the current fit.
  void redraw_track();

  bool simplified_view() const { return simplified_view_; }
  void set_simplified_view(bool v);
  double heat_min() const { return heat_min_; }
  double heat_max() const { return heat_max_; }
  void set_heat_min(double v);
  void set_heat_max(double v);
  const std::optional<GeoPoint>& start_point() const { return start_point_; }
  const std::optional<GeoPoint>& finish_point() const { return finish_point_; }
  const std::vector<GeoPoint>& sector_points() const { return sector_points_; }
  void set_start_point(const std::optional<GeoPoint>& p);
  void set_finish_point(const std::optional<GeoPoint>& p);
  void set_sector_points(const std::vector<GeoPoint>& points);
  QColor start_point_color() const { return start_point_color_; }
  QColor finish_point_color() const { return finish_point_color_; }
  QColor sector_point_color() const { return sector_point_color_; }
  QColor track_color() const { return track_color_; }
  void set_start_point_color(const QColor& c);
  void set_finish_point_color(const QColor& c);
  void set_sector_point_color(const QColor& c);
  void set_track_color(const QColor& c);
  double marker_scale() const { return marker_scale_; }
  double target_scale() const { return target_scale_; }
  void set_marker_scale(double v);
  void set_target_scale(double v);

  // What the last drawing made (tests): the buffer, the fit, the pixel points (y up) of the outline and
  // of a path, and how many fits have run.
  const QImage& buffer() const { return buffer_; }
  double ratio() const { return ratio_; }
  const std::vector<QPoint>& scaled_outline() const { return scaled_outline_; }
  const std::vector<QPoint>* scaled_path(const std::string& key) const { return scaled_paths_.find(key); }
  int fit_count() const { return fit_count_; }
  // The clock of the resize trigger (tests inject a manual one).
  void set_clock(FrameClock* clock);

 signals:
  void simplified_viewChanged();
  void heat_rangeChanged();
  void start_pointChanged();
  void finish_pointChanged();
  void sector_pointsChanged();
  void start_point_colorChanged();
  void finish_point_colorChanged();
  void sector_point_colorChanged();
  void track_colorChanged();
  void marker_scaleChanged();
  void target_scaleChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  struct Thinning {
    std::optional<Point> last;  // last kept point, projected
    double sum = 0;
  };
  struct Ring {
    QPointF centre;  // local, y down
    double size = 0;
    QImage image;  // the ring as drawn, made again when its size or colour changes
    double image_size = 0;
    QColor image_color;
  };
  struct Bounds {
    std::optional<double> min_x, min_y, max_x, max_y;
    void add(const Point& p);
  };

  QVariant start_point_variant() const;
  QVariant finish_point_variant() const;
  QVariantList sector_points_variant() const;
  void set_start_point_variant(const QVariant& v);
  void set_finish_point_variant(const QVariant& v);
  void set_sector_points_variant(const QVariantList& v);

  std::vector<Point> thin(Thinning& state, const std::vector<GeoPoint>& points);
  QPoint scale(const Point& p) const;  // pixels, y up
  QPointF to_local(const QPointF& up) const { return QPointF(up.x(), height() - up.y()); }
  void fit_and_draw();
  void draw();
  void paint_polyline(class QPainter& painter, const std::vector<QPoint>& points, bool closed) const;
  void paint_heat_path(QPainter& painter, const std::vector<QPoint>& points, const std::vector<double>& values,
                       double path_scale, double width, bool& complete) const;
  void paint_icon(QPainter& painter, const QImage& icon, const QColor& tint, const QRectF& up_rect) const;
  double marker_size() const;
  void place_ring(const std::string& key);

  bool simplified_view_ = false;
  double heat_min_ = 0.0, heat_max_ = 100.0;
  std::optional<GeoPoint> start_point_, finish_point_;
  std::vector<GeoPoint> sector_points_;
  QColor start_point_color_ = QColor::fromRgbF(0, 1, 0, 1);
  QColor finish_point_color_ = QColor::fromRgbF(1, 0, 0, 1);
  QColor sector_point_color_ = QColor::fromRgbF(1, 1, 0, 1);
  QColor track_color_ = QColor::fromRgbF(0.5, 0.5, 0.5, 1);
  double marker_scale_ = 1.0, target_scale_ = 1.0;

  Bounds bounds_;
  // The fit: ratio, paddings and the origin (the bounds' minimum when it ran).
  double ratio_ = 0, pad_x_ = 0, pad_y_ = 0;
  Point origin_;
  int fit_count_ = 0;

  std::vector<GeoPoint> outline_;
  std::vector<Point> projected_outline_;
  std::vector<QPoint> scaled_outline_;
  OrderedMap<std::string, TrackPath> paths_;
  std::map<std::string, Thinning> thinning_;
  OrderedMap<std::string, std::vector<QPoint>> scaled_paths_;
  std::map<std::string, std::vector<double>> heat_values_;
  OrderedMap<std::string, MarkerPoint> markers_;
  std::map<std::string, Ring> rings_;  // the markers drawn

  QImage buffer_;
  QImage start_icon_, sector_icon_;
  bool texture_dirty_ = false;
  bool rings_dirty_ = false;
  FrameClock* clock_ = nullptr;
  std::shared_ptr<Trigger> resize_trigger_;
};

// A vertical box holding one track map that shows a whole venue record.
class RaceTrackView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The venue in its JSON form; an empty map for none.
  Q_PROPERTY(QVariantMap track READ track_variant WRITE set_track_variant NOTIFY trackChanged)
  Q_PROPERTY(QColor track_color READ track_color WRITE set_track_color NOTIFY track_colorChanged)
  Q_PROPERTY(bool simplified_view READ simplified_view WRITE set_simplified_view NOTIFY simplified_viewChanged)
  Q_PROPERTY(velquist::TrackMapView* map READ map CONSTANT)

 public:
  explicit RaceTrackView(QQuickItem* parent = nullptr);

  TrackMapView* map() const { return map_; }
  const std::optional<TrackMap>& track() const { return track_; }
  // With a track: its outline, sector, start/finish and finish points; with none only the outline empties.
  void set_track(const std::optional<TrackMap>& track);
  void loadTrack(const std::optional<TrackMap>& track) { set_track(track); }
  QColor track_color() const { return map_->track_color(); }
  void set_track_color(const QColor& c);
  bool simplified_view() const { return map_->simplified_view(); }
  void set_simplified_view(bool v);

  void add_reference_mark(const std::string& key, const QColor& color);
  std::optional<QPointF> update_reference_mark(const std::string& key, const GeoPoint& point) {
    return map_->update_marker(key, point);
  }
  void remove_reference_mark(const std::string& key) { map_->remove_marker(key); }
  void add_map_path(const std::string& key, const std::vector<GeoPoint>& points, const QColor& color) {
    map_->add_path(key, points, color);
  }
  void remove_map_path(const std::string& key) { map_->remove_path(key); }
  void add_heat_values(const std::string& key, const std::vector<double>& values) { map_->add_heat_values(key, values); }
  void remove_heat_values(const std::string& key) { map_->remove_heat_values(key); }
  void clear_heat_values() { map_->clear_heat_values(); }

 signals:
  void trackChanged();
  void track_colorChanged();
  void simplified_viewChanged();

 protected:
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  QVariantMap track_variant() const;
  void set_track_variant(const QVariantMap& v);

  TrackMapView* map_;
  std::optional<TrackMap> track_;
};

}  // namespace velquist
