/*
 * Paints a track outline, paths, heat lines and start, finish and sector icons into an off-screen
 * image, and shows it as a scene graph texture with the marker rings above it. Outline and path
 * positions go through project(), widen bounds_, and are fitted to the item by scale(), whose y
 * grows upwards. fit_and_draw() recomputes the fit and the scaled lists, draw() repaints the
 * buffer with the current fit, and updatePaintNode() uploads what the dirty flags name. Appended
 * points and moved markers avoid the full repaint. RaceTrackView wraps one map and feeds it a
 * whole TrackMap.
 */
#include "widgets/tracks/track_map_view.h"

#include "theme/fonts.h"
#include "uix/kit_theme.h"
#include "uix/texture/gauge_pictures.h"
#include "util/colorgradient.h"
#include "util/log.h"
#include "util/resources.h"

#include <QFont>
#include <QJsonDocument>
#include <QPointer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

namespace velquist {

namespace {

constexpr double kTrackMapPi = 3.14159265358979323846;

QImage load_track_icon(const char* name) {
  QImage icon(QString::fromStdString(resource_path(std::string("trackmap/") + name).string()));
  if (icon.isNull()) vlog::warning("TrackMapView: could not load the icon {}", name);
  return icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The list holds latitude first, then longitude, the order track_point_to_variant() writes; fewer
// than two entries mean no point.
std::optional<GeoPoint> track_point_from_variant(const QVariant& v) {
  const QVariantList list = v.toList();
  if (list.size() < 2) return std::nullopt;
  return GeoPoint(list[0].toDouble(), list[1].toDouble());
}

QVariant track_point_to_variant(const std::optional<GeoPoint>& p) {
  if (!p) return QVariant();
  return QVariantList{p->latitude, p->longitude};
}

// A ring of radius `size` drawn with a line `size` wide, centred in its image.
QImage track_map_ring_image(double size, const QColor& color, qreal dpr) {
  // The line is centred on the radius, so it covers 0.5 to 1.5 times `size`. With size 4 and dpr 2
  // the outer edge lies 12 pixels from the centre and side is 24 + 2 = 26, which leaves a pixel on
  // each side for the smoothed edge.
  const double outer = size * 1.5;
  const int side = static_cast<int>(std::ceil(2 * outer * dpr)) + 2;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, size * dpr));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(side / 2.0, side / 2.0), size * dpr, size * dpr);
  return image;
}

}  // namespace

// ------------------------------------------------------------------------------------------ TrackMapView

void TrackMapView::Bounds::add(const Point& p) {
  min_x = min_x ? std::min(*min_x, p.x) : p.x;
  min_y = min_y ? std::min(*min_y, p.y) : p.y;
  max_x = max_x ? std::max(*max_x, p.x) : p.x;
  max_y = max_y ? std::max(*max_y, p.y) : p.y;
}

TrackMapView::TrackMapView(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  start_icon_ = load_track_icon("startfinish_64px.png");
  sector_icon_ = load_track_icon("sector_64px.png");
}

TrackMapView::~TrackMapView() {
  if (resize_trigger_) resize_trigger_->cancel();
}

// Dropping the trigger makes the next size change create one on the new clock; a refit still
// pending on the old clock is lost with it.
void TrackMapView::set_clock(FrameClock* clock) {
  if (resize_trigger_) resize_trigger_->cancel();
  resize_trigger_.reset();
  clock_ = clock;
}

// Mercator projection: x is the longitude in radians, y is ln(tan(pi/4 + latitude/2)). Longitude
// 90 and latitude 45 give x = 1.571 and y = ln(2.414) = 0.881. The latitude is clamped first
// because y grows without limit towards the poles.
TrackMapView::Point TrackMapView::project(const GeoPoint& point) {
  Point p;
  p.x = point.longitude * kTrackMapPi / 180.0;
  const double lat = std::clamp(point.latitude, -MERCATOR_LIMIT_DEGREES, MERCATOR_LIMIT_DEGREES);
  const double phi = lat * kTrackMapPi / 180.0;
  p.y = std::log(std::tan(kTrackMapPi / 4 + phi / 2));
  // A NaN latitude passes through the clamp. It is replaced by 0 because it could otherwise reach
  // the fit through bounds_, and scale() would cast it to int, which is undefined for such a
  // value.
  if (!std::isfinite(p.y) || !std::isfinite(p.x)) {
    vlog::warning("TrackMapView: Failed to project point {} {}: {}", point.latitude, point.longitude, "not a finite position");
    if (!std::isfinite(p.x)) p.x = 0;
    p.y = 0;
  }
  return p;
}

// Keeps the first point, then one each time the running sum reaches MIN_DISTANCE_BETWEEN_POINTS.
// The sum adds each point's distance from the last kept one: if a skipped point is 0.4 of the
// limit away and the next 0.7, the sum is 1.1 and the second is kept. The caller holds the state,
// so append_path() goes on where the previous batch stopped.
std::vector<TrackMapView::Point> TrackMapView::thin(Thinning& state, const std::vector<GeoPoint>& points) {
  std::vector<Point> kept;
  for (const auto& g : points) {
    const Point p = project(g);
    if (!state.last) {
      state.last = p;
      state.sum = 0;
      kept.push_back(p);
      continue;
    }
    state.sum += std::hypot(p.x - state.last->x, p.y - state.last->y);
    if (state.sum < MIN_DISTANCE_BETWEEN_POINTS) continue;
    state.last = p;
    state.sum = 0;
    kept.push_back(p);
  }
  for (const auto& p : kept) bounds_.add(p);
  return kept;
}

// Gives whole units counted from the lower-left corner, with fractions cut off. The result holds
// only for the current fit, which is why fit_and_draw() rebuilds the scaled lists after changing
// it.
QPoint TrackMapView::scale(const Point& p) const {
  return QPoint(static_cast<int>(pad_x_ + (p.x - origin_.x) * ratio_), static_cast<int>(pad_y_ + (p.y - origin_.y) * ratio_));
}

void TrackMapView::setTrackPoints(const std::vector<GeoPoint>& points) {
  outline_ = points;
  bounds_ = Bounds{};
  projected_outline_.clear();
  projected_outline_.reserve(points.size());
  for (const auto& g : points) {
    projected_outline_.push_back(project(g));
    bounds_.add(projected_outline_.back());
  }
  fit_and_draw();
}

void TrackMapView::add_path(const std::string& key, const std::vector<GeoPoint>& points, const QColor& color) {
  Thinning& state = thinning_[key];
  state = Thinning{};
  TrackPath path;
  path.path = thin(state, points);
  path.color = color;
  // Raw points per kept point, which lets paint_heat_path() find the value that belongs to a kept
  // point: 100 points thinned to 25 give 4, so kept point 3 reads value 12.
  path.path_scale = path.path.empty() ? 0 : static_cast<double>(points.size()) / static_cast<double>(path.path.size());
  paths_.set(key, std::move(path));
  fit_and_draw();
}

// Extends a path without refitting or repainting the map. It works only on a path the last draw()
// painted as a plain line: heat values, the simplified view or an item without a size leave `line`
// false, and the new points are then dropped before they touch the thinning state.
void TrackMapView::append_path(const std::string& key, const std::vector<GeoPoint>& points) {
  TrackPath* path = paths_.find(key);
  if (!path) return;
  if (!path->line) {
    vlog::warning("Trackmap: cannot append path for {}", key);
    return;
  }
  std::vector<Point> kept = thin(thinning_[key], points);
  if (kept.empty()) return;
  std::vector<QPoint>& scaled = scaled_paths_[key];
  // The new stretch is painted onto the buffer from the last point drawn: nothing else is repainted.
  std::vector<QPoint> stretch;
  if (!scaled.empty()) stretch.push_back(scaled.back());
  for (const auto& p : kept) {
    path->path.push_back(p);
    scaled.push_back(scale(p));
    stretch.push_back(scaled.back());
  }
  if (buffer_.isNull() || stretch.size() < 2) return;
  QPainter painter(&buffer_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(path->color, std::max(1.0, DEFAULT_PATH_WIDTH_SCALE * height()), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  paint_polyline(painter, stretch, false);
  texture_dirty_ = true;
  update();
}

// Drops the n oldest points from the projected and the scaled list alike, or all of them if there
// are fewer. n counts the points kept by thinning, not the raw ones passed in. Nothing is
// repainted here; the shorter path shows with the next draw().
void TrackMapView::remove_points_from_path(const std::string& key, std::size_t n) {
  TrackPath* path = paths_.find(key);
  if (!path) return;
  auto drop = [n](auto& v) { v.erase(v.begin(), v.begin() + static_cast<long>(std::min(n, v.size()))); };
  drop(path->path);
  if (auto* scaled = scaled_paths_.find(key)) drop(*scaled);
}

void TrackMapView::remove_path(const std::string& key) {
  paths_.erase(key);
  thinning_.erase(key);
  scaled_paths_.erase(key);
  heat_values_.erase(key);
  draw();
}

// Empties the path but keeps its key and colour, so a path without heat values can be filled again
// by append_path(). The fresh thinning state makes the next point a kept one.
void TrackMapView::clear_path(const std::string& key) {
  TrackPath* path = paths_.find(key);
  if (!path) return;
  path->path.clear();
  thinning_[key] = Thinning{};
  if (auto* scaled = scaled_paths_.find(key)) scaled->clear();
  if (auto it = heat_values_.find(key); it != heat_values_.end()) it->second.clear();
  draw();
}

void TrackMapView::clear_paths() {
  for (const auto& key : paths_.keys()) remove_path(key);
}

// Stores the range without repainting. Set it before add_heat_values(), whose draw() then uses it
// at once.
void TrackMapView::set_heat_range(double min, double max) {
  heat_min_ = min;
  heat_max_ = max;
  emit heat_rangeChanged();
}

void TrackMapView::add_heat_values(const std::string& key, const std::vector<double>& values) {
  heat_values_[key] = values;
  draw();
}

void TrackMapView::remove_heat_values(const std::string& key) {
  heat_values_.erase(key);
  draw();
}

void TrackMapView::clear_heat_values() {
  heat_values_.clear();
  draw();
}

// A new marker has no position yet: its ring sits at origin_, the lower-left corner of the fitted
// bounds, until update_marker() gives it one.
void TrackMapView::add_marker(const std::string& key, const QColor& color) {
  markers_.set(key, MarkerPoint{std::nullopt, color});
  draw();
}

void TrackMapView::remove_marker(const std::string& key) {
  markers_.erase(key);
  rings_.erase(key);
  rings_dirty_ = true;
  update();
}

void TrackMapView::clear_markers() {
  for (const auto& key : markers_.keys()) remove_marker(key);
}

double TrackMapView::marker_size() const { return DEFAULT_MARKER_WIDTH_SCALE * height() * marker_scale_; }

void TrackMapView::place_ring(const std::string& key) {
  const MarkerPoint* marker = markers_.find(key);
  if (!marker) return;
  const QPoint up = scale(marker->point.value_or(origin_));
  Ring ring;
  ring.centre = to_local(QPointF(up));
  ring.size = marker_size();
  rings_[key] = std::move(ring);
  rings_dirty_ = true;
}

// The position is stored before the ring is looked up, so a marker that has no ring yet appears in
// the right place with the next full draw(). Otherwise only the ring moves, the buffer stays as it
// is, and the ring's centre is returned in the parent item's coordinates. Without a point the old
// position is kept and the size refreshed, which set_marker_scale() relies on.
std::optional<QPointF> TrackMapView::update_marker(const std::string& key, const std::optional<GeoPoint>& point) {
  MarkerPoint* marker = markers_.find(key);
  if (!marker) return std::nullopt;
  if (point) marker->point = project(*point);
  auto ring = rings_.find(key);
  if (ring == rings_.end()) return std::nullopt;
  const QPoint up = scale(marker->point.value_or(origin_));
  ring->second.centre = to_local(QPointF(up));
  ring->second.size = std::max(0.01, marker_size());
  rings_dirty_ = true;
  update();
  return QPointF(x() + ring->second.centre.x(), y() + ring->second.centre.y());
}

void TrackMapView::redraw_track() { draw(); }

// Takes the smaller of the two ratios so that the whole extent fits both ways, and splits the
// spare room evenly. If MIN_PADDING were 10, a 220 by 120 view with an extent of 0.002 each way
// would give 200 / 0.002 = 100000 and 100 / 0.002 = 50000; ratio_ is then 50000, the drawing 100
// wide, pad_x_ 60 and pad_y_ 10.
void TrackMapView::fit_and_draw() {
  const double usable_w = width() - 2 * MIN_PADDING;
  const double usable_h = height() - 2 * MIN_PADDING;
  origin_ = Point{bounds_.min_x.value_or(0), bounds_.min_y.value_or(0)};
  const double extent_x = bounds_.max_x ? *bounds_.max_x - origin_.x : 0;
  const double extent_y = bounds_.max_y ? *bounds_.max_y - origin_.y : 0;
  // The tests avoid a division by zero. A single point has no extent, so the ratio is 0 and the
  // pads, half the size each, put it in the middle.
  const double rx = extent_x > 0 ? usable_w / extent_x : 0;
  const double ry = extent_y > 0 ? usable_h / extent_y : 0;
  ratio_ = std::min(rx, ry);
  pad_y_ = (height() - ratio_ * extent_y) / 2;
  pad_x_ = (width() - ratio_ * extent_x) / 2;
  ++fit_count_;
  scaled_outline_.clear();
  for (const auto& p : projected_outline_) scaled_outline_.push_back(scale(p));
  scaled_paths_.clear();
  for (const auto& [key, path] : paths_) {
    auto& scaled = scaled_paths_[key];
    for (const auto& p : path.path) scaled.push_back(scale(p));
  }
  draw();
}

void TrackMapView::paint_polyline(QPainter& painter, const std::vector<QPoint>& points, bool closed) const {
  if (points.empty()) return;
  QPainterPath line;
  line.moveTo(to_local(QPointF(points.front())));
  for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(to_local(QPointF(points[i])));
  if (closed) line.closeSubpath();
  if (points.size() == 1) line.lineTo(to_local(QPointF(points.front())));
  painter.drawPath(line);
}

// Draws the path in runs of equal colour. `index` advances by path_scale for each point, so that
// values given per raw point are read at the matching place. `complete` becomes true only if the
// values last to the end of the loop, and draw() narrows the next heat line only then.
void TrackMapView::paint_heat_path(QPainter& painter, const std::vector<QPoint>& points, const std::vector<double>& values,
                                   double path_scale, double width, bool& complete) const {
  complete = false;
  if (points.empty() || values.empty()) return;
  const HeatColorGradient gradient;
  auto fraction = [&](std::size_t i) {
    // A range of 20 to 120 turns the value 70 into 0.5. Equal limits divide by zero, and the
    // result, infinite or not a number, becomes 0.
    const double f = (values[i] - heat_min_) / (heat_max_ - heat_min_);
    return std::isfinite(f) ? f : 0.0;
  };
  auto paint_run = [&](const std::vector<QPoint>& run, double f) {
    const Rgba c = gradient.get_color_value(f);
    painter.setPen(QPen(QColor::fromRgbF(c[0], c[1], c[2], c[3]), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    paint_polyline(painter, run, false);
  };
  std::vector<QPoint> run{points[0]};
  double f = fraction(0);
  double index = 0;
  for (std::size_t k = 1; k + 1 < points.size(); ++k) {
    index += path_scale;
    const auto i = static_cast<std::size_t>(index);
    if (i >= values.size()) return;  // past the values: the rest of the path stays undrawn
    const double fk = fraction(i);
    if (fk != f) {
      // The run so far carries the value f: it is drawn in f's colour before the colour changes.
      paint_run(run, f);
      // The new run starts at the previous point, so that the two colours meet without a gap.
      run = {points[k - 1]};
      f = fk;
    }
    run.push_back(points[k]);
  }
  paint_run(run, f);
  complete = true;
}

void TrackMapView::paint_icon(QPainter& painter, const QImage& icon, const QColor& tint, const QRectF& up_rect) const {
  if (icon.isNull() || up_rect.width() <= 0) return;
  // Tinted by multiplying: the icon's light parts take the colour, dark parts stay dark, alpha stays.
  QImage tinted = icon;
  {
    QPainter p(&tinted);
    // Multiplying also lays the tint on the icon's transparent pixels; DestinationIn then cuts the
    // result back to the icon's own alpha.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(tinted.rect(), tint);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, icon);
  }
  // With y growing upwards, the top of up_rect is its lower edge. In a view 100 high, a box 10
  // high at 20 lands 100 - 20 - 10 = 70 below the upper edge.
  const QRectF local(up_rect.left(), height() - up_rect.top() - up_rect.height(), up_rect.width(), up_rect.height());
  painter.drawImage(local, tinted);
}

void TrackMapView::draw() {
  // Cleared before the size check, so that append_path() refuses to paint until a later draw has
  // painted the path as a line.
  for (auto& [key, path] : paths_) path.line = false;
  if (width() <= 0 || height() <= 0) return;
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize size(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr)));
  // The image is sized in device pixels, while its pixel ratio lets the painter work in item
  // units: 100 units at a ratio of 1.5 make 150 pixels. It is reused while the size stays the
  // same, so the old picture has to be wiped.
  if (buffer_.size() != size) buffer_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  buffer_.setDevicePixelRatio(dpr);
  buffer_.fill(Qt::transparent);
  QPainter painter(&buffer_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double h = height();

  // The outline is the one closed line.
  painter.setPen(QPen(track_color_, std::max(1.0, DEFAULT_TRACK_WIDTH_SCALE * h), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  paint_polyline(painter, scaled_outline_, true);

  if (!simplified_view_) {
    // Heat lines can lie on top of each other, so each complete one makes the next a step narrower
    // and its own edges stay visible. With three complete heat paths the first is two steps wider
    // than the default and the last has the default width.
    double heat_width = DEFAULT_HEAT_WIDTH_SCALE * h + static_cast<double>(paths_.size() > 0 ? paths_.size() - 1 : 0) * HEAT_MAP_WIDTH_STEP;
    for (auto& [key, path] : paths_) {
      const std::vector<QPoint>* scaled = scaled_paths_.find(key);
      if (!scaled) continue;
      if (auto heat = heat_values_.find(key); heat != heat_values_.end()) {
        bool complete = false;
        paint_heat_path(painter, *scaled, heat->second, path.path_scale, heat_width, complete);
        if (complete) heat_width -= HEAT_MAP_WIDTH_STEP;
      } else {
        // A driven path is an open trail: joining its ends would draw a chord across the map.
        painter.setPen(QPen(path.color, std::max(1.0, DEFAULT_PATH_WIDTH_SCALE * h), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        paint_polyline(painter, *scaled, false);
        path.line = true;
      }
    }

    const double target = DEFAULT_TARGET_WIDTH_SCALE * h * target_scale_;
    for (const auto& [point, color] : {std::make_pair(start_point_, start_point_color_), std::make_pair(finish_point_, finish_point_color_)}) {
      if (!GeoPoint::is_valid(point)) continue;
      const QPoint c = scale(project(*point));
      paint_icon(painter, start_icon_, color, QRectF(c.x() - target / 2, c.y() - target / 2, target, target));
    }
    // The regular UI font file beside the icons; the registered Roboto only if that file is missing.
    QFont font(gauge_font_family(QStringLiteral("resource/fonts/QRX_regular.ttf"), "RaceTrackView", kFontRoboto));
    font.setPixelSize(std::max(1, static_cast<int>(0.8 * target)));
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    int number = 0;
    for (const auto& sector : sector_points_) {
      ++number;
      // The field width of 2 pads a single digit with a space, so 3 becomes " 3" beside "12".
      const QString label = QStringLiteral("%1").arg(number, 2);
      const double lw = metrics.horizontalAdvance(label), lh = metrics.height();
      const QPoint c = scale(project(sector));
      const QPointF corner(c.x() - lw / 2, c.y() - lh / 2);
      paint_icon(painter, sector_icon_, sector_point_color_, QRectF(corner.x(), corner.y(), target, target));
      const QPointF label_corner(corner.x() + 0.1 * lw, corner.y() - 0.05 * lh);
      painter.setPen(QColor::fromRgbF(0, 0, 0, 1));
      // Baseline-free placement: the label's box has its lower-left corner at label_corner (y up).
      painter.drawText(QRectF(label_corner.x(), h - label_corner.y() - lh, lw, lh), Qt::AlignRight | Qt::AlignBottom, label);
    }
  }
  painter.end();

  // Markers are drawn in the simplified view too; each is its own ring.
  rings_.clear();
  for (const auto& key : markers_.keys()) place_ring(key);
  rings_dirty_ = true;
  texture_dirty_ = true;
  update();
}

// With Qt's threaded render loop this runs on the render thread while the GUI thread is blocked,
// which is why it may read the buffer and the rings. Scene graph nodes and textures are to be
// touched only here.
QSGNode* TrackMapView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* win = window();
  if (!win) return old;
  QSGNode* root = old;
  if (!root) {
    root = new QSGNode;
    texture_dirty_ = true;
    rings_dirty_ = true;
  }
  // The first child is the buffer's image; the rings follow, one per marker.
  if (texture_dirty_ && !buffer_.isNull()) {
    auto* image = root->childCount() > 0 ? static_cast<QSGImageNode*>(root->firstChild()) : nullptr;
    const bool fresh = !image;
    if (fresh) {
      image = win->createImageNode();
      image->setOwnsTexture(true);
      image->setFiltering(QSGTexture::Linear);
    }
    image->setTexture(win->createTextureFromImage(buffer_));
    image->setRect(QRectF(0, 0, buffer_.width() / buffer_.devicePixelRatio(), buffer_.height() / buffer_.devicePixelRatio()));
    image->setSourceRect(QRectF(0, 0, buffer_.width(), buffer_.height()));
    // Only a node with its texture joins a tree already shown: the renderer looks at it at once. The buffer
    // goes first, below the rings.
    if (fresh) root->prependChildNode(image);
    texture_dirty_ = false;
  }
  // Rings wait for the buffer's image. Without it the first ring would become the first child and
  // be taken for the buffer's node on the next pass; the flag stays set until the image is there.
  if (rings_dirty_ && root->childCount() > 0) {
    // One image node per marker, after the buffer's; moving a marker only moves its rectangle.
    while (root->childCount() > 1) {
      QSGNode* n = root->lastChild();
      root->removeChildNode(n);
      delete n;
    }
    const qreal dpr = win->effectiveDevicePixelRatio();
    for (auto& [key, ring] : rings_) {
      const MarkerPoint* marker = markers_.find(key);
      if (!marker) continue;
      // Painted again only after a size or colour change or a full draw(); a plain move reuses the
      // picture.
      if (ring.image.isNull() || ring.image_size != ring.size || ring.image_color != marker->color) {
        ring.image = track_map_ring_image(ring.size, marker->color, dpr);
        ring.image_size = ring.size;
        ring.image_color = marker->color;
      }
      auto* node = win->createImageNode();
      node->setOwnsTexture(true);
      node->setFiltering(QSGTexture::Linear);
      node->setTexture(win->createTextureFromImage(ring.image));
      const double side = ring.image.width() / dpr;
      node->setRect(QRectF(ring.centre.x() - side / 2, ring.centre.y() - side / 2, side, side));
      root->appendChildNode(node);
    }
    rings_dirty_ = false;
  }
  return root;
}

void TrackMapView::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  if (new_geometry == old_geometry) return;
  // The first usable size fits at once: a map that appears (a list row's) shows its track in its first
  // frame instead of staying empty for the trigger's delay.
  if (old_geometry.width() <= 0 || old_geometry.height() <= 0) {
    if (resize_trigger_) resize_trigger_->cancel();
    fit_and_draw();
    return;
  }
  // Later size changes come in bursts while a layout settles: fit once they stop.
  if (!resize_trigger_) {
    FrameClock& clock = clock_ ? *clock_ : frame_clock();
    // The callback may be held by the clock longer than the view lives; the guarded pointer then
    // makes it do nothing.
    QPointer<TrackMapView> self(this);
    resize_trigger_ = clock.create_trigger([self](double) {
      if (self) self->fit_and_draw();
    }, REDRAW_TRIGGER);
  }
  // Cancelling before arming starts the delay anew, so a burst of size changes ends in one fit.
  resize_trigger_->cancel();
  resize_trigger_->arm();
}

// ---- properties

void TrackMapView::set_simplified_view(bool v) {
  if (v == simplified_view_) return;
  simplified_view_ = v;
  draw();
  emit simplified_viewChanged();
}
void TrackMapView::set_heat_min(double v) {
  if (v == heat_min_) return;
  heat_min_ = v;
  emit heat_rangeChanged();
}
void TrackMapView::set_heat_max(double v) {
  if (v == heat_max_) return;
  heat_max_ = v;
  emit heat_rangeChanged();
}
// Start, finish and sector points do not widen the bounds: draw() places them with the fit made
// from the outline and the paths, so a point far from those can fall outside the view.
void TrackMapView::set_start_point(const std::optional<GeoPoint>& p) {
  start_point_ = p;
  draw();
  emit start_pointChanged();
}
void TrackMapView::set_finish_point(const std::optional<GeoPoint>& p) {
  finish_point_ = p;
  draw();
  emit finish_pointChanged();
}
void TrackMapView::set_sector_points(const std::vector<GeoPoint>& points) {
  sector_points_ = points;
  draw();
  emit sector_pointsChanged();
}
void TrackMapView::set_start_point_color(const QColor& c) {
  start_point_color_ = c;
  draw();
  emit start_point_colorChanged();
}
void TrackMapView::set_finish_point_color(const QColor& c) {
  finish_point_color_ = c;
  draw();
  emit finish_point_colorChanged();
}
void TrackMapView::set_sector_point_color(const QColor& c) {
  sector_point_color_ = c;
  draw();
  emit sector_point_colorChanged();
}
void TrackMapView::set_track_color(const QColor& c) {
  track_color_ = c;
  draw();
  emit track_colorChanged();
}
void TrackMapView::set_marker_scale(double v) {
  if (v == marker_scale_) return;
  marker_scale_ = v;
  // Only the rings depend on this scale, so they are resized in place and the buffer is not
  // repainted.
  for (const auto& key : markers_.keys()) update_marker(key);
  emit marker_scaleChanged();
}
void TrackMapView::set_target_scale(double v) {
  if (v == target_scale_) return;
  target_scale_ = v;
  emit target_scaleChanged();
}

QVariant TrackMapView::start_point_variant() const { return track_point_to_variant(start_point_); }
QVariant TrackMapView::finish_point_variant() const { return track_point_to_variant(finish_point_); }
QVariantList TrackMapView::sector_points_variant() const {
  QVariantList out;
  for (const auto& p : sector_points_) out.append(track_point_to_variant(p));
  return out;
}
void TrackMapView::set_start_point_variant(const QVariant& v) { set_start_point(track_point_from_variant(v)); }
void TrackMapView::set_finish_point_variant(const QVariant& v) { set_finish_point(track_point_from_variant(v)); }
// Entries that hold no point are left out and the drawn numbers close up: if the second of three
// is unusable, the third shows as 2.
void TrackMapView::set_sector_points_variant(const QVariantList& v) {
  std::vector<GeoPoint> points;
  for (const auto& item : v) {
    if (auto p = track_point_from_variant(item)) points.push_back(*p);
  }
  set_sector_points(points);
}

// ------------------------------------------------------------------------------------------ RaceTrackView

RaceTrackView::RaceTrackView(QQuickItem* parent) : QQuickItem(parent), map_(new TrackMapView(this)) {
  map_->set_track_color(KitTheme::primary_color());
}

void RaceTrackView::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  // The new size reaches the map's own geometryChange(), which does the fitting.
  map_->setSize(new_geometry.size());
}

void RaceTrackView::set_track(const std::optional<TrackMap>& track) {
  track_ = track;
  if (track) {
    map_->setTrackPoints(track->map_points);
    map_->set_sector_points(track->sector_points);
    map_->set_start_point(track->start_finish_point);
    map_->set_finish_point(track->finish_point);
  } else {
    map_->setTrackPoints({});
  }
  emit trackChanged();
}

void RaceTrackView::set_track_color(const QColor& c) {
  map_->set_track_color(c);
  emit track_colorChanged();
}

void RaceTrackView::set_simplified_view(bool v) {
  map_->set_simplified_view(v);
  emit simplified_viewChanged();
}

void RaceTrackView::add_reference_mark(const std::string& key, const QColor& color) {
  // A key already in use keeps its marker's colour and position.
  if (!map_->get_marker(key)) map_->add_marker(key, color);
}

QVariantMap RaceTrackView::track_variant() const {
  if (!track_) return {};
  return QJsonDocument::fromJson(QByteArray::fromStdString(track_->to_dict().dump())).toVariant().toMap();
}

// An empty map clears the track. Otherwise a local TrackMap is filled and handed over only once
// from_dict() has succeeded, so input that throws leaves the shown track as it was and emits no
// signal.
void RaceTrackView::set_track_variant(const QVariantMap& v) {
  if (v.isEmpty()) {
    set_track(std::nullopt);
    return;
  }
  TrackMap track;
  try {
    track.from_dict(Json::parse(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact).toStdString()));
  } catch (const std::exception& e) {
    vlog::warning("RaceTrackView: not a usable track: {}", e.what());
    return;
  }
  set_track(track);
}

}  // namespace velquist
