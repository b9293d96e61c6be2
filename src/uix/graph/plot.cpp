#include "uix/graph/plot.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "theme/metrics.h"

namespace velquist {

namespace {

constexpr std::size_t kBlockSize = 64;
// Columns further out than this are all the same to the drawing (the plot area clips them).
constexpr double kPixelLimit = 1e9;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double axis_value(bool log, double v) {
  if (!log) return v;
  return v > 0 ? std::log10(v) : -std::numeric_limits<double>::infinity();
}

std::optional<double> variant_number(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

Plot::Plot(QObject* parent) : QObject(parent) {}

void Plot::set_points(std::vector<double> xs, std::vector<double> ys) {
  ys.resize(xs.size(), kNaN);
  // Drop points without a usable x in place.
  std::size_t w = 0;
  for (std::size_t r = 0; r < xs.size(); ++r) {
    if (!std::isfinite(xs[r])) continue;
    xs[w] = xs[r];
    ys[w] = ys[r];
    ++w;
  }
  xs.resize(w);
  ys.resize(w);
  xs_ = std::move(xs);
  ys_ = std::move(ys);
  missing_.clear();
  ascending_ = true;
  for (std::size_t i = 0; i < xs_.size(); ++i) {
    if (!std::isfinite(ys_[i])) missing_.push_back(i);
    if (i > 0 && xs_[i] < xs_[i - 1]) ascending_ = false;
  }
  blocks_valid_ = false;
  emit pointsChanged();
  mark_dirty();
}

void Plot::set_points(const std::vector<QPointF>& points) {
  std::vector<double> xs(points.size()), ys(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    xs[i] = points[i].x();
    ys[i] = points[i].y();
  }
  set_points(std::move(xs), std::move(ys));
}

QVariantList Plot::points_variant() const {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(xs_.size()));
  for (std::size_t i = 0; i < xs_.size(); ++i) {
    if (std::isfinite(ys_[i])) {
      out.append(QPointF(xs_[i], ys_[i]));
    } else {
      out.append(QVariant(QVariantList{xs_[i], QVariant()}));
    }
  }
  return out;
}

void Plot::set_points_variant(const QVariantList& points) {
  std::vector<double> xs, ys;
  xs.reserve(static_cast<std::size_t>(points.size()));
  ys.reserve(static_cast<std::size_t>(points.size()));
  for (const QVariant& p : points) {
    if (p.canConvert<QPointF>() && p.typeId() != QMetaType::QVariantList) {
      const QPointF pt = p.toPointF();
      xs.push_back(pt.x());
      ys.push_back(pt.y());
      continue;
    }
    const QVariantList pair = p.toList();
    if (pair.isEmpty()) continue;
    const std::optional<double> x = variant_number(pair.value(0));
    if (!x) continue;
    xs.push_back(*x);
    ys.push_back(variant_number(pair.value(1)).value_or(kNaN));
  }
  set_points(std::move(xs), std::move(ys));
}

void Plot::set_color(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  emit colorChanged();
  emit changed();
}

void Plot::set_ymin(std::optional<double> v) {
  if (v == ymin_) return;
  ymin_ = v;
  emit yrangeChanged();
  emit changed();
}

void Plot::set_ymax(std::optional<double> v) {
  if (v == ymax_) return;
  ymax_ = v;
  emit yrangeChanged();
  emit changed();
}

void Plot::set_ymin_variant(const QVariant& v) { set_ymin(variant_number(v)); }
void Plot::set_ymax_variant(const QVariant& v) { set_ymax(variant_number(v)); }

void Plot::update(const PlotParams& params) {
  if (params == params_) return;
  params_ = params;
  mark_dirty();
}

void Plot::set_column_reduction(bool on) {
  if (on == column_reduction_) return;
  column_reduction_ = on;
  mark_dirty();
}

void Plot::mark_dirty() {
  dirty_ = true;
  emit changed();
}

void Plot::draw() {
  emit clear_plot();
  build_geometry();
  dirty_ = false;
}

void Plot::prepare() {
  if (dirty_) draw();
}

std::vector<Polyline> Plot::iterate_points() const {
  std::vector<Polyline> out;
  collect(out);
  return out;
}

void Plot::ensure_blocks() const {
  if (blocks_valid_) return;
  const std::size_t n = ys_.size();
  blocks_.assign((n + kBlockSize - 1) / kBlockSize, Block{0, 0, 0, 0, false});
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    Block& blk = blocks_[b];
    const std::size_t end = std::min(n, (b + 1) * kBlockSize);
    for (std::size_t i = b * kBlockSize; i < end; ++i) {
      const double y = ys_[i];
      if (!std::isfinite(y)) continue;
      if (!blk.any || y < blk.lo) blk.lo = y, blk.ilo = i;
      if (!blk.any || y > blk.hi) blk.hi = y, blk.ihi = i;
      blk.any = true;
    }
  }
  blocks_valid_ = true;
}

// Indices of the lowest and highest y in [a, b] (no missing y in between): whole blocks come from the
// cache, the partial blocks at both ends are scanned.
void Plot::range_extremes(std::size_t a, std::size_t b, std::size_t& imin, std::size_t& imax) const {
  imin = imax = a;
  double lo = ys_[a], hi = ys_[a];
  auto take = [&](std::size_t i, double v_lo, double v_hi, std::size_t i_lo, std::size_t i_hi) {
    (void)i;
    if (v_lo < lo) lo = v_lo, imin = i_lo;
    if (v_hi > hi) hi = v_hi, imax = i_hi;
  };
  std::size_t i = a;
  while (i <= b) {
    if (i % kBlockSize == 0 && i + kBlockSize - 1 <= b) {
      const Block& blk = blocks_[i / kBlockSize];
      if (blk.any) take(i, blk.lo, blk.hi, blk.ilo, blk.ihi);
      i += kBlockSize;
    } else {
      take(i, ys_[i], ys_[i], i, i);
      ++i;
    }
  }
}

void Plot::collect(std::vector<Polyline>& out) const {
  out.clear();
  const std::size_t n = xs_.size();
  if (n == 0) return;
  const PlotParams& p = params_;
  const double xmin = axis_value(p.xlog, p.xmin), xmax = axis_value(p.xlog, p.xmax);
  const double ymin = axis_value(p.ylog, p.ymin), ymax = axis_value(p.ylog, p.ymax);
  const double sx = (xmax - xmin) != 0 && std::isfinite(xmax - xmin) ? (p.x1 - p.x0) / (xmax - xmin) : 1.0;
  const double sy = (ymax - ymin) != 0 && std::isfinite(ymax - ymin) ? (p.y1 - p.y0) / (ymax - ymin) : 1.0;
  const double ratio = p.pixel_ratio > 0 ? p.pixel_ratio : 1.0;
  auto key = [&](std::size_t i) { return axis_value(p.xlog, xs_[i]); };
  auto px = [&](std::size_t i) { return (key(i) - xmin) * sx + p.x0; };
  auto py = [&](double y) { return (axis_value(p.ylog, y) - ymin) * sy + p.y0; };

  // The window: from the last point left of xmin to the first point at or right of xmax, so the line
  // enters the plot area at its left edge and leaves it at its right edge.
  std::size_t i_lo = 0, i_hi = n - 1;
  if (ascending_) {
    auto below = [&](double bound) {
      // Number of points whose transformed x lies below bound (x ascends, so the test is monotonic).
      std::size_t lo = 0, hi = n;
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (key(mid) < bound) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      return lo;
    };
    const std::size_t before_min = below(xmin);
    const std::size_t before_max = below(xmax);
    i_lo = before_min > 0 ? before_min - 1 : 0;
    i_hi = before_max < n ? before_max : n - 1;
  }
  if (i_lo > i_hi) return;

  const bool reduce = column_reduction_ && ascending_ && sx > 0;
  auto column = [&](std::size_t i) {
    return static_cast<long long>(std::floor(std::clamp(px(i) * ratio, -kPixelLimit, kPixelLimit)));
  };
  if (reduce && !p.ylog) ensure_blocks();

  auto emit_run = [&](std::size_t a, std::size_t b) {
    Polyline line;
    if (!reduce || b - a < 4) {
      line.reserve(b - a + 1);
      for (std::size_t i = a; i <= b; ++i) line.emplace_back(px(i), py(ys_[i]));
      out.push_back(std::move(line));
      return;
    }
    auto put = [&](std::size_t i) { line.emplace_back(px(i), py(ys_[i])); };
    std::size_t i = a;
    while (i <= b) {
      const long long c = column(i);
      // Last index of this column: gallop, then bisect.
      std::size_t lo = i, step = 1;
      while (lo + step <= b && column(lo + step) == c) {
        lo += step;
        step *= 2;
      }
      std::size_t hi = std::min(lo + step, b + 1);
      while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (column(mid) == c) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      const std::size_t j = lo;
      if (j - i < 4) {
        for (std::size_t k = i; k <= j; ++k) put(k);
      } else {
        std::size_t imin = i, imax = i;
        if (p.ylog) {
          for (std::size_t k = i + 1; k <= j; ++k) {
            if (ys_[k] < ys_[imin]) imin = k;
            if (ys_[k] > ys_[imax]) imax = k;
          }
        } else {
          range_extremes(i, j, imin, imax);
        }
        const std::size_t first_ext = std::min(imin, imax), second_ext = std::max(imin, imax);
        put(i);
        if (first_ext != i && first_ext != j) put(first_ext);
        if (second_ext != first_ext && second_ext != i && second_ext != j) put(second_ext);
        put(j);
      }
      i = j + 1;
    }
    out.push_back(std::move(line));
  };

  // Runs between missing values (and values a logarithmic axis cannot show) are drawn apart.
  auto usable = [&](std::size_t i) {
    if (!std::isfinite(ys_[i])) return false;
    if (p.ylog && !(ys_[i] > 0)) return false;
    if (p.xlog && !(xs_[i] > 0)) return false;
    return true;
  };
  const bool scan_usable = p.xlog || p.ylog;
  auto next_missing = [&](std::size_t from) -> std::size_t {
    // First index >= from whose point cannot be drawn, or i_hi + 1.
    if (scan_usable) {
      for (std::size_t k = from; k <= i_hi; ++k)
        if (!usable(k)) return k;
      return i_hi + 1;
    }
    auto it = std::lower_bound(missing_.begin(), missing_.end(), from);
    return it == missing_.end() ? i_hi + 1 : std::min(*it, i_hi + 1);
  };
  std::size_t start = i_lo;
  while (start <= i_hi) {
    const std::size_t gap = next_missing(start);
    if (gap > start) emit_run(start, gap - 1);
    start = gap + 1;
  }
}

// ---- LinePlot ----

LinePlot::LinePlot(QObject* parent) : LinePlot(dp(1.1), parent) {}

LinePlot::LinePlot(double line_width, QObject* parent) : Plot(parent), line_width_(line_width) {}

void LinePlot::set_line_width(double w) {
  if (w == line_width_) return;
  line_width_ = w;
  emit line_widthChanged();
  emit changed();
}

void LinePlot::build_geometry() { geometry_ = iterate_points(); }

void LinePlot::paint(QPainter& painter) const {
  QPen pen(color(), line_width_, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  // A line that covers one device pixel is drawn as such: the same pixels, far less work.
  if (!antialiased_ && line_width_ * painter.device()->devicePixelRatioF() < 1.5) pen.setWidth(0);
  painter.setPen(pen);
  painter.setRenderHint(QPainter::Antialiasing, antialiased_);
  for (const Polyline& line : geometry_) {
    if (line.size() >= 2) painter.drawPolyline(line.data(), static_cast<int>(line.size()));
  }
}

SmoothLinePlot::SmoothLinePlot(QObject* parent) : LinePlot(parent) { antialiased_ = true; }

// ---- MeshLinePlot ----

MeshLinePlot::MeshLinePlot(QObject* parent) : Plot(parent) {}

void MeshLinePlot::set_mode(const QString& m) {
  if (m == mode_) return;
  mode_ = m;
  emit modeChanged();
  mark_dirty();
}

void MeshLinePlot::mesh_scales(double& sx, double& sy) const {
  const PlotParams& p = params();
  const double xmin = axis_value(p.xlog, p.xmin), xmax = axis_value(p.xlog, p.xmax);
  const double ymin = axis_value(p.ylog, p.ymin), ymax = axis_value(p.ylog, p.ymax);
  sx = (xmax - xmin) != 0 && std::isfinite(xmax - xmin) ? (p.x1 - p.x0) / (xmax - xmin) : 0.0;
  sy = (ymax - ymin) != 0 && std::isfinite(ymax - ymin) ? (p.y1 - p.y0) / (ymax - ymin) : 0.0;
}

bool MeshLinePlot::map_point(std::size_t i, QPointF& out) const {
  const PlotParams& p = params();
  const double x = axis_value(p.xlog, xs()[i]), y = axis_value(p.ylog, ys()[i]);
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  double sx, sy;
  mesh_scales(sx, sy);
  out = QPointF((x - axis_value(p.xlog, p.xmin)) * sx + p.x0, (y - axis_value(p.ylog, p.ymin)) * sy + p.y0);
  return true;
}

void MeshLinePlot::build_geometry() {
  geometry_.assign(1, {});
  Polyline& pts = geometry_.front();
  pts.reserve(xs().size());
  QPointF pt;
  for (std::size_t i = 0; i < xs().size(); ++i)
    if (map_point(i, pt)) pts.push_back(pt);
}

void MeshLinePlot::paint(QPainter& painter) const {
  painter.setPen(QPen(color(), 0));
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const Polyline& pts : geometry_) {
    const int n = static_cast<int>(pts.size());
    if (mode_ == QLatin1String("points")) {
      painter.drawPoints(pts.data(), n);
    } else if (mode_ == QLatin1String("lines")) {
      for (int i = 0; i + 1 < n; i += 2) painter.drawLine(pts[i], pts[i + 1]);
    } else if (mode_ == QLatin1String("line_loop")) {
      if (n >= 2) painter.drawPolygon(pts.data(), n);
    } else if (n >= 2) {
      painter.drawPolyline(pts.data(), n);
    }
  }
}

MeshStemPlot::MeshStemPlot(QObject* parent) : MeshLinePlot(parent) { mode_ = QStringLiteral("lines"); }

void MeshStemPlot::build_geometry() {
  geometry_.assign(1, {});
  Polyline& pts = geometry_.front();
  const PlotParams& p = params();
  double sx, sy;
  mesh_scales(sx, sy);
  const double base = (axis_value(p.ylog, 0.0) - axis_value(p.ylog, p.ymin)) * sy + p.y0;
  QPointF pt;
  for (std::size_t i = 0; i < xs().size(); ++i) {
    if (!map_point(i, pt)) continue;
    pts.emplace_back(pt.x(), std::isfinite(base) ? base : p.y0);
    pts.push_back(pt);
  }
}

}  // namespace velquist
