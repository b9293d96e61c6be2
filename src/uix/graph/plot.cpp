/*
 * Turns series of x/y values into polylines inside a plot rectangle and paints them with QPainter.
 * Changes to points, params or reduction only mark the plot dirty; prepare() then rebuilds
 * geometry_ through the subclass's build_geometry(), and paint() reads what was built, so
 * prepare() or draw() must come first. Line plots get their runs from collect(), which cuts the
 * series to the visible window, splits it at missing values and thins crowded pixel columns, while
 * mesh plots map the points themselves. Geometry stays y-up until painting flips it. Const methods
 * fill shared mutable caches, so one plot must not be used from two threads at once.
 */
#include "uix/graph/plot.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "theme/metrics.h"

namespace velquist {

namespace {

// Points per cached block, and blocks per cached group.
constexpr std::size_t kBlockSize = 16;
// Columns further out than this are all the same to the drawing (the plot area clips them).
constexpr double kPixelLimit = 1e9;
// Stands for a missing y in ys_. Look for it with std::isfinite, since NaN never compares equal,
// not even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// On a logarithmic axis 1000 becomes 3, while zero and negative values become -infinity rather
// than NaN: they still sort below every finite bound, which the binary search in collect() needs.
double axis_value(bool log, double v) {
  if (!log) return v;
  return v > 0 ? std::log10(v) : -std::numeric_limits<double>::infinity();
}

// Null, undefined, text that is no number, NaN and infinity all give nullopt, so callers have a
// single "no value" case to handle.
std::optional<double> variant_number(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

Plot::Plot(QObject* parent) : QObject(parent) {}

// missing_, ascending_ and the block cache all describe xs_ and ys_, so they have to be renewed
// here whenever the points are replaced.
void Plot::set_points(std::vector<double> xs, std::vector<double> ys) {
  // Makes both vectors equally long: three xs with one y give two missing values, and surplus ys
  // are cut off.
  ys.resize(xs.size(), kNaN);
  // Drop points without a usable x in place.
  std::size_t w = 0;
  // w never runs ahead of r, so no entry is overwritten before it has been read, and the order of
  // the points is kept.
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
  // Equal neighbouring x values still count as ascending; only a step back clears the flag.
  // Walking upwards leaves missing_ sorted, which the lower_bound in collect() relies on.
  for (std::size_t i = 0; i < xs_.size(); ++i) {
    if (!std::isfinite(ys_[i])) missing_.push_back(i);
    if (i > 0 && xs_[i] < xs_[i - 1]) ascending_ = false;
  }
  // The cached blocks hold indices into the old ys_, which may lie past the end of the new one.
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
      // The outer QVariant makes the pair one entry; appending the bare list would splice its two
      // elements into out. set_points_variant() reads the invalid second element back as a missing
      // y.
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
    // The type test sends every [x, y] list to the code below, where a null y can be told from a
    // number.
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
    // value(1) gives an invalid QVariant when the list is too short, so [3] becomes a point at x =
    // 3 with a missing y.
    ys.push_back(variant_number(pair.value(1)).value_or(kNaN));
  }
  set_points(std::move(xs), std::move(ys));
}

// The colour is read at paint time, so the geometry stays valid and only a repaint is requested.
void Plot::set_color(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  emit colorChanged();
  emit changed();
}

// The mapping reads its bounds from params_, not from ymin_, so nothing is marked dirty here; a
// new bound reaches the geometry only through update().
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

// Only sets a flag and notifies; several changes before the next prepare() cost one rebuild.
void Plot::mark_dirty() {
  dirty_ = true;
  emit changed();
}

// Returns the shared scratch buffer, which the next call overwrites, so use the result before
// flipping another line. With height 100, y = 30 becomes 70.
const Polyline& Plot::upright(const Polyline& line, double height) const {
  upright_.resize(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) upright_[i] = QPointF(line[i].x(), height - line[i].y());
  return upright_;
}

// Rebuilds even when nothing is dirty. The clear signal goes out before the build, and dirty_ is
// reset last, so a change made by a directly connected slot is already part of this build.
void Plot::draw() {
  emit on_clear_plot();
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
  // Level 0: blocks of kBlockSize points; level 1: groups of kBlockSize blocks.
  auto merge = [](Block& into, const Block& b) {
    if (!b.any) return;
    // into.any stays false until both halves are done, so the first block sets low and high alike.
    // Strict comparisons keep the earliest index among equal values.
    if (!into.any || b.lo < into.lo) into.lo = b.lo, into.ilo = b.ilo;
    if (!into.any || b.hi > into.hi) into.hi = b.hi, into.ihi = b.ihi;
    into.any = true;
  };
  for (int level = 0; level < 2; ++level) {
    std::vector<Block>& out = blocks_[level];
    const std::size_t span = level == 0 ? kBlockSize : kBlockSize * kBlockSize;
    // Rounds up so that a partial block at the end gets an entry: 300 points give 19 blocks and 2
    // groups.
    out.assign((n + span - 1) / span, Block{0, 0, 0, 0, false});
    for (std::size_t b = 0; b < out.size(); ++b) {
      // Groups are merged from finished blocks instead of points, so level 0 has to be filled
      // first.
      if (level == 1) {
        const std::size_t end = std::min(blocks_[0].size(), (b + 1) * kBlockSize);
        for (std::size_t k = b * kBlockSize; k < end; ++k) merge(out[b], blocks_[0][k]);
        continue;
      }
      const std::size_t end = std::min(n, (b + 1) * span);
      for (std::size_t i = b * span; i < end; ++i) {
        if (std::isfinite(ys_[i])) merge(out[b], Block{ys_[i], ys_[i], i, i, true});
      }
    }
  }
  blocks_valid_ = true;
}

// Indices of the lowest and highest y in [a, b] (no missing y in between): whole groups and blocks come from
// the cache, the points at both ends are scanned.
void Plot::range_extremes(std::size_t a, std::size_t b, std::size_t& imin, std::size_t& imax) const {
  // Needs a <= b, a finite y at a and a cache already filled by ensure_blocks().
  imin = imax = a;
  double lo = ys_[a], hi = ys_[a];
  auto take = [&](const Block& blk) {
    if (!blk.any) return;
    if (blk.lo < lo) lo = blk.lo, imin = blk.ilo;
    if (blk.hi > hi) hi = blk.hi, imax = blk.ihi;
  };
  constexpr std::size_t kGroup = kBlockSize * kBlockSize;
  std::size_t i = a + 1;
  while (i <= b) {
    // Takes the largest cached unit that starts at i and ends by b. For a = 10 and b = 600 that is
    // part of a block (11 to 15), 15 blocks (16 to 255), one group (256 to 511), 5 blocks (512 to
    // 591) and a last part (592 to 600).
    if (i % kGroup == 0 && i + kGroup - 1 <= b) {
      take(blocks_[1][i / kGroup]);
      i += kGroup;
    } else if (i % kBlockSize == 0 && i + kBlockSize - 1 <= b) {
      take(blocks_[0][i / kBlockSize]);
      i += kBlockSize;
    } else {
      // Part of a block: its cached extremes serve when both lie inside the part; else scan it.
      const std::size_t end = std::min(b, (i / kBlockSize + 1) * kBlockSize - 1);
      const Block& blk = blocks_[0][i / kBlockSize];
      if (blk.any && blk.ilo >= i && blk.ilo <= end && blk.ihi >= i && blk.ihi <= end) {
        take(blk);
      } else {
        for (std::size_t k = i; k <= end; ++k) {
          const double y = ys_[k];
          if (y < lo) lo = y, imin = k;
          if (y > hi) hi = y, imax = k;
        }
      }
      i = end + 1;
    }
  }
}

void Plot::collect(std::vector<Polyline>& out) const {
  out.clear();
  const std::size_t n = xs_.size();
  if (n == 0) return;
  const PlotParams p = params_;
  const double xmin = axis_value(p.xlog, p.xmin), xmax = axis_value(p.xlog, p.xmax);
  const double ymin = axis_value(p.ylog, p.ymin), ymax = axis_value(p.ylog, p.ymax);
  // An empty or infinite range falls back to scale 1 instead of dividing by it. With x0 = 50, x1 =
  // 250 and a range of 0 to 100 the scale is 2, so x = 25 lands at 100.
  const double sx = (xmax - xmin) != 0 && std::isfinite(xmax - xmin) ? (p.x1 - p.x0) / (xmax - xmin) : 1.0;
  const double sy = (ymax - ymin) != 0 && std::isfinite(ymax - ymin) ? (p.y1 - p.y0) / (ymax - ymin) : 1.0;
  const double ratio = p.pixel_ratio > 0 ? p.pixel_ratio : 1.0;
  auto key = [&](std::size_t i) { return axis_value(p.xlog, xs_[i]); };
  auto px = [&](std::size_t i) { return (key(i) - xmin) * sx + p.x0; };
  auto py = [&](double y) { return (axis_value(p.ylog, y) - ymin) * sy + p.y0; };

  // The window: from the last point left of xmin to the first point at or right of xmax, so the line
  // enters the plot area at its left edge and leaves it at its right edge.
  std::size_t i_lo = 0, i_hi = n - 1;
  // The binary search is valid only on ascending x; any other series keeps the full index range.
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
    // One neighbour outside each bound is kept. For x values 0, 10, 20, 30, 40 and a view from 12
    // to 28, below() gives 2 and 3, so the window runs from index 1 (x = 10) to index 3 (x = 30).
    i_lo = before_min > 0 ? before_min - 1 : 0;
    i_hi = before_max < n ? before_max : n - 1;
  }
  // Happens only when xmin lies above xmax; there is nothing to draw then.
  if (i_lo > i_hi) return;

  // The column search needs columns that never decrease with the index, hence ascending x and a
  // positive scale.
  const bool reduce = column_reduction_ && ascending_ && sx > 0;
  auto column = [&](std::size_t i) {
    return static_cast<long long>(std::floor(std::clamp(px(i) * ratio, -kPixelLimit, kPixelLimit)));
  };
  // range_extremes() does not check that the cache is valid, and it is called only for a linear y
  // axis.
  if (reduce && !p.ylog) ensure_blocks();

  // At most four points per device-pixel column (and one on each side) are drawn.
  const std::size_t max_columns = static_cast<std::size_t>(std::max(0.0, (p.x1 - p.x0) * ratio)) + 4;
  auto emit_run = [&](std::size_t a, std::size_t b) {
    Polyline line;
    if (!reduce || b - a < 4) {
      line.reserve(b - a + 1);
      for (std::size_t i = a; i <= b; ++i) line.emplace_back(px(i), py(ys_[i]));
      out.push_back(std::move(line));
      return;
    }
    // Caps the reservation by what reduction can leave: a plot 800 wide at ratio 2 needs at most 4
    // * 1604 = 6416 points, however long the run.
    line.reserve(std::min(b - a + 1, 4 * max_columns));
    auto put = [&](std::size_t i) { line.emplace_back(px(i), py(ys_[i])); };
    std::size_t i = a, previous = 0;
    while (i <= b) {
      const long long c = column(i);
      // Last index of this column: the x where the next column starts, found by galloping and bisecting
      // over the plain x values, then checked against the columns themselves (rounding may move a point
      // that lies on the edge).
      const double edge = xmin + ((static_cast<double>(c) + 1) / ratio - p.x0) / sx;
      // edge undoes px() and the pixel ratio for the start of column c + 1. With xmin = 0, x0 =
      // 50, scale 2, ratio 1 and c = 100 it is (101 - 50) / 2 = 25.5.
      auto inside = [&](std::size_t k) { return key(k) < edge; };
      // Columns hold about as many points as the one before: start looking there.
      const std::size_t guess = std::min(b, i + (previous > 0 ? previous - 1 : 0));
      std::size_t lo, hi, step = 1;
      // Both branches end with lo at i or at a point inside the column, and hi at a point outside
      // it or at b + 1. Doubling steps keep the search short when the guess is off: from 10 it
      // tries 11, 13, 17, 25.
      if (guess == i || inside(guess)) {
        lo = guess;
        while (lo + step <= b && inside(lo + step)) {
          lo += step;
          step *= 2;
        }
        hi = std::min(lo + step, b + 1);
      } else {
        hi = guess;
        while (hi - i > step && !inside(hi - step)) {
          hi -= step;
          step *= 2;
        }
        lo = hi - i > step ? hi - step : i;
      }
      while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (inside(mid)) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      // column() has the last word, so no point is put in two columns or skipped. j never drops
      // below i, so the outer loop always moves on.
      std::size_t j = lo;
      while (j > i && column(j) > c) --j;
      while (j < b && column(j + 1) == c) ++j;
      previous = j - i + 1;
      if (j - i < 4) {
        for (std::size_t k = i; k <= j; ++k) put(k);
      } else {
        std::size_t imin = i, imax = i;
        // The logarithm keeps the order of positive values, so the raw y values can be compared
        // without converting each one.
        if (p.ylog) {
          for (std::size_t k = i + 1; k <= j; ++k) {
            if (ys_[k] < ys_[imin]) imin = k;
            if (ys_[k] > ys_[imax]) imax = k;
          }
        } else {
          range_extremes(i, j, imin, imax);
        }
        // Points go out in index order, so the line never runs back in x, and an extreme that is
        // also an end point is not repeated. For i = 10, j = 20, lowest at 15 and highest at 10,
        // it puts 10, 15 and 20.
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
  // missing_ lists only y values that are not finite. Logarithmic axes also rule out values of
  // zero or less, so there each point has to be tested.
  const bool scan_usable = p.xlog || p.ylog;
  auto next_missing = [&](std::size_t from) -> std::size_t {
    // First index >= from whose point cannot be drawn, or i_hi + 1.
    if (scan_usable) {
      for (std::size_t k = from; k <= i_hi; ++k)
        if (!usable(k)) return k;
      return i_hi + 1;
    }
    auto it = std::lower_bound(missing_.begin(), missing_.end(), from);
    // A gap beyond the window is cut to i_hi + 1, so the last run ends at i_hi.
    return it == missing_.end() ? i_hi + 1 : std::min(*it, i_hi + 1);
  };
  std::size_t start = i_lo;
  // With a window of 0 to 9 and index 4 missing, the runs are 0 to 3 and 5 to 9. Adjacent gaps
  // give gap == start, which emits nothing and keeps gap - 1 from underflowing.
  while (start <= i_hi) {
    const std::size_t gap = next_missing(start);
    if (gap > start) emit_run(start, gap - 1);
    start = gap + 1;
  }
}

// ---- LinePlot ----

LinePlot::LinePlot(QObject* parent) : LinePlot(dp(1.1), parent) {}

LinePlot::LinePlot(double line_width, QObject* parent) : Plot(parent), line_width_(line_width) {}

// Width matters only in paint(), so the geometry is not marked dirty.
void LinePlot::set_line_width(double w) {
  if (w == line_width_) return;
  line_width_ = w;
  emit line_widthChanged();
  emit changed();
}

void LinePlot::build_geometry() { geometry_ = iterate_points(); }

namespace {

// Draws a one-pixel line through the points straight into a premultiplied ARGB32 image: each segment
// becomes one vertical run of pixels per device-pixel column it crosses. A reduced plot has several
// points per column; drawn as runs they cost a fraction of what a general line drawer spends on them.
void draw_thin_polyline(QImage& image, const QRect& clip, const Polyline& line, double height, double ratio,
                        QRgb premultiplied) {
  const int alpha = qAlpha(premultiplied);
  if (alpha == 0 || clip.isEmpty()) return;
  uchar* bits = image.bits();
  const qsizetype bpl = image.bytesPerLine();
  // The clip edges are inclusive and must lie inside the image, because put_run() has no other
  // bounds check before it writes.
  const int cx0 = clip.left(), cx1 = clip.right(), cy0 = clip.top(), cy1 = clip.bottom();
  auto put_run = [&](int x, double ya, double yb) {
    if (x < cx0 || x > cx1) return;
    if (ya > yb) std::swap(ya, yb);
    const int y0 = std::max(cy0, static_cast<int>(std::floor(std::max(ya, -1.0))));
    const int y1 = std::min(cy1, static_cast<int>(std::floor(std::min(yb, static_cast<double>(cy1) + 1))));
    for (int y = y0; y <= y1; ++y) {
      auto* px = reinterpret_cast<QRgb*>(bits + y * bpl) + x;
      if (alpha == 255) {
        *px = premultiplied;
      } else {
        // Source-over blending on premultiplied values: a red of 128 at alpha 128 over an opaque
        // red of 200 gives 128 + 200 * 127 / 255 = 227.
        const int inv = 255 - alpha;
        const QRgb d = *px;
        *px = qRgba(qRed(premultiplied) + qRed(d) * inv / 255, qGreen(premultiplied) + qGreen(d) * inv / 255,
                    qBlue(premultiplied) + qBlue(d) * inv / 255, alpha + qAlpha(d) * inv / 255);
      }
    }
  };
  // Runs of consecutive segments in one column are joined first, so each pixel is written once.
  int run_x = std::numeric_limits<int>::min();
  double run_lo = 0, run_hi = 0;
  auto add_run = [&](int x, double ya, double yb) {
    if (ya > yb) std::swap(ya, yb);
    if (x == run_x) {
      // Widening the open run instead of writing at once also keeps a translucent colour from
      // blending twice where two segments meet.
      run_lo = std::min(run_lo, ya);
      run_hi = std::max(run_hi, yb);
      return;
    }
    if (run_x != std::numeric_limits<int>::min()) put_run(run_x, run_lo, run_hi);
    run_x = x, run_lo = ya, run_hi = yb;
  };
  for (std::size_t i = 1; i < line.size(); ++i) {
    double xa = line[i - 1].x() * ratio, ya = (height - line[i - 1].y()) * ratio;
    double xb = line[i].x() * ratio, yb = (height - line[i].y()) * ratio;
    const bool backwards = xa > xb;
    // The arithmetic below works from left to right. The columns of a swapped segment are still
    // visited in drawing order, so the one shared with the previous segment comes first and joins
    // its run.
    if (backwards) std::swap(xa, xb), std::swap(ya, yb);
    if (xb < cx0 || xa >= cx1 + 1) continue;
    const double slope = xb > xa ? (yb - ya) / (xb - xa) : 0.0;
    const int first = std::max(cx0, static_cast<int>(std::floor(xa)));
    const int last = std::min(cx1, static_cast<int>(std::floor(xb)));
    for (int k = 0; k <= last - first; ++k) {
      const int c = backwards ? last - k : first + k;
      // The part of the segment inside this column.
      const double l = std::max(xa, static_cast<double>(c)), r = std::min(xb, static_cast<double>(c) + 1);
      // A segment from (2.5, 10) to (4.5, 14) has slope 2 and covers 10 to 11 in column 2, 11 to
      // 13 in column 3 and 13 to 14 in column 4.
      add_run(c, ya + (l - xa) * slope, ya + (r - xa) * slope);
    }
  }
  // add_run() writes a run only when the next column begins, so the last one is still open here.
  if (run_x != std::numeric_limits<int>::min()) put_run(run_x, run_lo, run_hi);
}

}  // namespace

void LinePlot::paint(QPainter& painter, double height) const {
  const double ratio = painter.device()->devicePixelRatioF();
  auto* image = painter.device()->devType() == QInternal::Image ? static_cast<QImage*>(painter.device()) : nullptr;
  // Pixels are written directly, so the image must hold premultiplied ARGB32 and no transform may
  // be set. A width of 1.1 qualifies at ratio 1, but at ratio 2 it is 2.2 device pixels and goes
  // through the pen.
  if (!antialiased_ && line_width_ * ratio < 1.5 && image && image->format() == QImage::Format_ARGB32_Premultiplied &&
      painter.transform().isIdentity()) {
    // The painter's clip is in logical units; it is scaled to device pixels, rounded outwards and
    // cut to the image.
    const QRect clip = painter.hasClipping()
                           ? QRectF(painter.clipBoundingRect().topLeft() * ratio, painter.clipBoundingRect().size() * ratio)
                                 .toAlignedRect()
                                 .intersected(image->rect())
                           : image->rect();
    const QRgb c = color().rgba();
    const QRgb premultiplied = qPremultiply(c);
    for (const Polyline& line : geometry_) draw_thin_polyline(*image, clip, line, height, ratio, premultiplied);
    return;
  }
  QPen pen(color(), line_width_, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setRenderHint(QPainter::Antialiasing, antialiased_);
  for (const Polyline& line : geometry_) {
    // A run of one point, such as a value between two missing ones, draws nothing on either path.
    if (line.size() >= 2) painter.drawPolyline(upright(line, height).data(), static_cast<int>(line.size()));
  }
}

// The flag also keeps this plot off the direct pixel path in paint().
SmoothLinePlot::SmoothLinePlot(QObject* parent) : LinePlot(parent) { antialiased_ = true; }

// ---- MeshLinePlot ----

MeshLinePlot::MeshLinePlot(QObject* parent) : Plot(parent) {}

// Any string is accepted; one that paint() does not recognise is drawn as a line strip.
void MeshLinePlot::set_mode(const QString& m) {
  if (m == mode_) return;
  mode_ = m;
  emit modeChanged();
  mark_dirty();
}

// Unlike collect(), an empty or infinite range gives scale 0 here.
void MeshLinePlot::mesh_scales(double& sx, double& sy) const {
  const PlotParams& p = params();
  const double xmin = axis_value(p.xlog, p.xmin), xmax = axis_value(p.xlog, p.xmax);
  const double ymin = axis_value(p.ylog, p.ymin), ymax = axis_value(p.ylog, p.ymax);
  sx = (xmax - xmin) != 0 && std::isfinite(xmax - xmin) ? (p.x1 - p.x0) / (xmax - xmin) : 0.0;
  sy = (ymax - ymin) != 0 && std::isfinite(ymax - ymin) ? (p.y1 - p.y0) / (ymax - ymin) : 0.0;
}

// Also fails for values a logarithmic axis cannot show, since those become -infinity. out is left
// untouched then.
bool MeshLinePlot::map_point(std::size_t i, QPointF& out) const {
  const PlotParams& p = params();
  const double x = axis_value(p.xlog, xs()[i]), y = axis_value(p.ylog, ys()[i]);
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  double sx, sy;
  mesh_scales(sx, sy);
  out = QPointF((x - axis_value(p.xlog, p.xmin)) * sx + p.x0, (y - axis_value(p.ylog, p.ymin)) * sy + p.y0);
  return true;
}

// Unmappable points are left out without a break, so in a strip their neighbours are joined, where
// LinePlot would leave a gap.
void MeshLinePlot::build_geometry() {
  geometry_.assign(1, {});
  Polyline& pts = geometry_.front();
  pts.reserve(xs().size());
  QPointF pt;
  for (std::size_t i = 0; i < xs().size(); ++i)
    if (map_point(i, pt)) pts.push_back(pt);
}

void MeshLinePlot::paint(QPainter& painter, double height) const {
  // Width 0 is a cosmetic pen, one device pixel wide whatever the transform.
  painter.setPen(QPen(color(), 0));
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const Polyline& line : geometry_) {
    const Polyline& pts = upright(line, height);
    const int n = static_cast<int>(pts.size());
    if (mode_ == QLatin1String("points")) {
      painter.drawPoints(pts.data(), n);
    } else if (mode_ == QLatin1String("lines")) {
      // Points are taken two at a time; an odd one at the end is not drawn.
      for (int i = 0; i + 1 < n; i += 2) painter.drawLine(pts[i], pts[i + 1]);
    } else if (mode_ == QLatin1String("line_loop")) {
      if (n >= 2) painter.drawPolygon(pts.data(), n);
    } else if (n >= 2) {
      painter.drawPolyline(pts.data(), n);
    }
  }
}

// The pairs made by build_geometry() become separate stems only in this mode; "line_strip" would
// join them to each other.
MeshStemPlot::MeshStemPlot(QObject* parent) : MeshLinePlot(parent) { mode_ = QStringLiteral("lines"); }

// Each mappable point adds its foot and then its tip, so skipping a point never shifts the pairs.
void MeshStemPlot::build_geometry() {
  geometry_.assign(1, {});
  Polyline& pts = geometry_.front();
  const PlotParams& p = params();
  double sx, sy;
  mesh_scales(sx, sy);
  // With y0 = 20, scale 1 and ymin = -50, zero lies at 70. A logarithmic axis has no zero, so base
  // is not finite there and stems start at the bottom edge y0.
  const double base = (axis_value(p.ylog, 0.0) - axis_value(p.ylog, p.ymin)) * sy + p.y0;
  QPointF pt;
  for (std::size_t i = 0; i < xs().size(); ++i) {
    if (!map_point(i, pt)) continue;
    pts.emplace_back(pt.x(), std::isfinite(base) ? base : p.y0);
    pts.push_back(pt);
  }
}

}  // namespace velquist
