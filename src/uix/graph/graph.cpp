/*
 * Computes ticks, label places and the plot rectangle from the axis settings, paints them with the
 * plots into an image, and hands that image to the scene graph. A change sets the dirty flag of
 * its stage (ticks, layout, buffer) and asks for a polish; updatePolish() works the stages off in
 * that order, as each reads what the one before stored. updatePaintNode() then uploads a newly
 * painted image and sets the cursor rectangle, which can move without a repaint. Layout and ticks
 * are reckoned with the origin bottom-left and y up, and flipped on painting.
 */
#include "uix/graph/graph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <algorithm>
#include <cmath>

#include "theme/fonts.h"
#include "theme/metrics.h"

namespace velquist {

namespace {

// Position of a value along its axis: the value itself, or its decade on a log axis (1000 gives
// 3). Zero and negative values have no logarithm and give minus infinity, which usable_range()
// then rejects.
double axis(bool log, double v) {
  if (!log) return v;
  return v > 0 ? std::log10(v) : -std::numeric_limits<double>::infinity();
}

// Guards the divisions by hi - lo: an empty, reversed or infinite range has no scale.
bool usable_range(double lo, double hi) { return std::isfinite(lo) && std::isfinite(hi) && hi - lo > 0; }

}  // namespace

Graph::Graph(QQuickItem* parent) : QQuickItem(parent), padding_(dp(5)), font_size_(sp(15)) {
  setFlag(ItemHasContents, true);
  // These signals start at the first stage, so ticks, layout and image are all made anew.
  for (auto sig : {&Graph::xminChanged, &Graph::xmaxChanged, &Graph::yminChanged, &Graph::ymaxChanged,
                   &Graph::xlogChanged, &Graph::ylogChanged, &Graph::x_ticks_majorChanged, &Graph::y_ticks_majorChanged,
                   &Graph::x_ticks_minorChanged, &Graph::y_ticks_minorChanged, &Graph::x_grid_labelChanged,
                   &Graph::y_grid_labelChanged, &Graph::xlabelChanged, &Graph::ylabelChanged,
                   &Graph::font_sizeChanged, &Graph::label_optionsChanged}) {
    connect(this, sig, this, &Graph::full_redraw);
  }
  // The ticks stay as they are here, but margins or label widths may shift, or the plots need
  // their parameters.
  for (auto sig : {&Graph::x_gridChanged, &Graph::y_gridChanged, &Graph::paddingChanged, &Graph::precisionChanged,
                   &Graph::draw_borderChanged, &Graph::plotsChanged}) {
    connect(this, sig, this, &Graph::relayout);
  }
  // Colours move nothing, so the stored layout is painted again as it is.
  for (auto sig : {&Graph::tick_colorChanged, &Graph::background_colorChanged, &Graph::border_colorChanged}) {
    connect(this, sig, this, &Graph::repaint);
  }
  // The cursor is a node of its own, so its colour needs no painting.
  connect(this, &Graph::marker_colorChanged, this, &QQuickItem::update);
}

Graph::~Graph() = default;

// Null and a plot already present are ignored, so no signal is connected twice. The graph keeps
// guarded pointers and does not own its plots.
void Graph::add_plot(Plot* plot) {
  if (!plot) return;
  for (const auto& p : plots_)
    if (p == plot) return;
  plots_.emplace_back(plot);
  connect(plot, &Plot::changed, this, &Graph::repaint);
  // Marks the image stale without asking for a polish; it is painted with the next one.
  connect(plot, &Plot::on_clear_plot, this, [this] { buffer_dirty_ = true; });
  // layout() hands each plot its y range, so a new range needs a layout, not just a repaint.
  connect(plot, &Plot::yrangeChanged, this, &Graph::relayout);
  // Guarded pointers are already null when destroyed() is emitted, so the dead plot is found by
  // its null entry.
  connect(plot, &QObject::destroyed, this, [this] {
    std::erase_if(plots_, [](const QPointer<Plot>& p) { return p.isNull(); });
    emit plotsChanged();
  });
  emit plotsChanged();
}

void Graph::remove_plot(Plot* plot) {
  auto it = std::find(plots_.begin(), plots_.end(), plot);
  if (!plot || it == plots_.end()) return;
  // Drops the destroyed() connection too, so the plot's later end no longer reaches this graph.
  disconnect(plot, nullptr, this, nullptr);
  plots_.erase(it);
  buffer_dirty_ = true;
  emit plotsChanged();
}

QList<QObject*> Graph::plots_objects() const {
  QList<QObject*> out;
  for (const auto& p : plots_)
    if (p) out.append(p.data());
  return out;
}

// Writing through the property system emits the change signal, and so starts the redraw, for a
// bound that really differs. Assigning the fields directly would leave the picture stale.
void Graph::set_xrange(double xmin, double xmax) {
  setProperty("xmin", xmin);
  setProperty("xmax", xmax);
}

void Graph::set_yrange(double ymin, double ymax) {
  setProperty("ymin", ymin);
  setProperty("ymax", ymax);
}

void Graph::set_marker_x(std::optional<double> v) {
  // NaN and infinities count as no marker. This also keeps the comparison below sound, as NaN
  // never equals itself.
  if (v && !std::isfinite(*v)) v.reset();
  if (v == marker_x_) return;
  marker_x_ = v;
  // Placed before the signal, so a handler that reads cursor_x() gets the new position. The last
  // layout's rectangle is used, and the image stays untouched.
  place_cursor();
  emit marker_xChanged();
  update();
}

// Undefined, null and anything that does not convert to a number hide the line.
void Graph::set_marker_x_variant(const QVariant& v) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  set_marker_x(v.isValid() && !v.isNull() && ok ? std::optional<double>(d) : std::nullopt);
}

QString Graph::format_tick(const QString& precision, double value) {
  // One floating-point conversion with optional flags, width and precision, between plain text.
  static const QRegularExpression kFormat(QStringLiteral("^((?:[^%]|%%)*)%([-+ #0]*)(\\d{0,2})(?:\\.(\\d{1,2}))?([eEfFgGaA])((?:[^%]|%%)*)$"));
  // The value is passed as the one variadic argument, a double, so the pattern must admit exactly
  // one conversion that takes a double. "%.1f s" turns 2.5 into "2.5 s"; "%d" or "%*f" would read
  // other arguments and become "%g".
  QString fmt = precision;
  if (!kFormat.match(fmt).hasMatch()) fmt = QStringLiteral("%g");
  // The toolkit's own formatting, with a point as the decimal mark in every locale (snprintf would follow
  // the user's, as no other number on screen does).
  const QByteArray f = fmt.toUtf8();
  return QString::asprintf(f.constData(), value);
}

// One entry per major tick after a layout with labels on: blank strings if they would overlap.
// With labels off the list is empty.
QStringList Graph::x_tick_labels() const {
  QStringList out;
  for (const auto& l : x_labels_) out << l.text;
  return out;
}

QStringList Graph::y_tick_labels() const {
  QStringList out;
  for (const auto& l : y_labels_) out << l.text;
  return out;
}

// Flips the stored rectangle to y down: with height 200 and py from 20 to 190, the top is at 10
// and the height 170.
QRectF Graph::plot_area() const { return QRectF(px0_, height() - py1_, px1_ - px0_, py1_ - py0_); }

// full_redraw(), relayout() and repaint() nest: each marks its own stage and calls the next, so a
// later stage is never left stale.
void Graph::full_redraw() {
  ticks_dirty_ = true;
  relayout();
}

void Graph::relayout() {
  layout_dirty_ = true;
  repaint();
}

void Graph::repaint() {
  buffer_dirty_ = true;
  schedule();
}

void Graph::schedule() {
  // Several changes in one frame give one layout and one paint; what the layout itself changes (the plots'
  // parameters) is painted in the same pass.
  if (!in_polish_) polish();
}

void Graph::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  // Everything is stored relative to the item, so a mere move keeps the image.
  if (new_geometry.size() != old_geometry.size()) relayout();
}

void Graph::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // A new window or pixel ratio changes the image size and the ratio the plots are given.
  if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) relayout();
}

QFont Graph::label_font() const {
  QFont font(kFontRoboto);
  // Qt takes no pixel size of zero or less, hence the floor of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(font_size_))));
  const QVariant bold = label_options_.value(QStringLiteral("bold"));
  if (bold.isValid()) font.setBold(bold.toBool());
  const QVariant name = label_options_.value(QStringLiteral("font_name"));
  if (name.isValid() && !name.toString().isEmpty()) font.setFamily(name.toString());
  return font;
}

// Accepts a colour, a list of three or four components from 0 to 1 (alpha defaults to 1), or a
// colour name. Anything else gives white.
QColor Graph::label_color() const {
  const QVariant c = label_options_.value(QStringLiteral("color"));
  if (!c.isValid()) return Qt::white;
  if (c.typeId() == QMetaType::QColor) return c.value<QColor>();
  const QVariantList rgba = c.toList();
  if (rgba.size() >= 3) {
    return QColor::fromRgbF(rgba[0].toFloat(), rgba[1].toFloat(), rgba[2].toFloat(),
                            rgba.size() >= 4 ? rgba[3].toFloat() : 1.0f);
  }
  const QColor named(c.toString());
  return named.isValid() ? named : QColor(Qt::white);
}

// Bounds go in as plain values; on a log axis the ticks come back in decades, so 2 stands for 100.
void Graph::compute_ticks() {
  x_ticks_ = graph::axis_ticks(x_ticks_major_, x_ticks_minor_, xlog_, xmin_, xmax_);
  y_ticks_ = graph::axis_ticks(y_ticks_major_, y_ticks_minor_, ylog_, ymin_, ymax_);
}

// Starts from the padded item box and moves its edges inwards for the titles, then the y labels,
// then the x labels. That order matters: the width of the y labels sets the left edge, on which
// the x label spacing depends. What hangs on the final rectangle is placed at the end.
void Graph::layout() {
  const double W = width(), H = height(), P = padding_;
  double left = P, bottom = P, right = W - P, top = H - P;
  const QFontMetricsF fm(label_font());
  auto measure = [&](const QString& text) {
    Label l;
    l.text = text;
    l.w = fm.horizontalAdvance(text);
    l.h = fm.height();
    return l;
  };
  // Log ticks are decades and are raised back to the value for the text.
  auto tick_text = [&](bool log, double tick) { return format_tick(precision_, log ? std::pow(10.0, tick) : tick); };
  const double xlo = axis(xlog_, xmin_), xhi = axis(xlog_, xmax_);
  const double ylo = axis(ylog_, ymin_), yhi = axis(ylog_, ymax_);

  x_title_.reset();
  y_title_.reset();
  x_labels_.clear();
  y_labels_.clear();
  if (!xlabel_.isEmpty()) {
    Label l = measure(xlabel_);
    l.x = std::floor(W / 2 - l.w / 2);
    l.y = std::floor(P);
    bottom += P + l.h;
    x_title_ = l;
  }
  if (!ylabel_.isEmpty()) {
    Label l = measure(ylabel_);
    // The box is measured unturned but drawn turned about its centre, so the centre must lie half
    // a text height right of the padding. With padding 5, width 60 and height 20, x is -15, the
    // centre 15, and the turned text spans 5 to 25.
    l.x = P - (l.w / 2 - l.h / 2);
    left += P + l.h;
    y_title_ = l;
  }

  const bool x_labels_on = x_grid_label_ && !x_ticks_.major.empty();
  const bool y_labels_on = y_grid_label_ && !y_ticks_.major.empty();
  const double label_h = fm.height();
  bool x_overlap = false, y_overlap = false;
  // Kept because left moves past the labels once their width is known.
  double y_label_left = left;
  if (y_labels_on) {
    // Room for half of the highest label above the plot area.
    top = H - P - label_h / 2;
    // A trial bottom edge that reckons with the x label row before it is laid out. The y positions
    // from it serve the overlap test and are set again below if the labels stay.
    const double base = bottom + (x_labels_on ? P + label_h : 0.0) + (bottom == 0 ? P + label_h : 0.0);
    const double scale = usable_range(ylo, yhi) ? (top - base) / (yhi - ylo) : 0.0;
    double widest = 0;
    for (double t : y_ticks_.major) {
      Label l = measure(tick_text(ylog_, t));
      l.x = std::floor(left);
      l.y = std::floor(base - l.h / 2 + (t - ylo) * scale);
      widest = std::max(widest, l.w);
      y_labels_.push_back(l);
    }
    // With ascending ticks the second label lies above the first: a height of 12 at y 10 reaches
    // 22 and overlaps one at 20. Blank labels then take no width from the plot.
    y_overlap = y_labels_.size() >= 2 && y_labels_[0].y + y_labels_[0].h > y_labels_[1].y;
    if (!y_overlap) left += widest + P;
  }
  if (x_labels_on) {
    const Label last = measure(tick_text(xlog_, x_ticks_.major.back()));
    // The last label is centred on its tick, which may lie on the right edge. At width 200, label
    // width 30 and padding 5, the edge is 180 and the label ends at 195.
    right = W - last.w / 2 - P;
    // Nothing has taken room on the left yet, so half of the first label would be cut off.
    if (left == 0) left = P + measure(tick_text(xlog_, x_ticks_.major.front())).w / 2;
    const double scale = usable_range(xlo, xhi) ? (right - left) / (xhi - xlo) : 0.0;
    double prev_right = -std::numeric_limits<double>::infinity();
    for (double t : x_ticks_.major) {
      Label l = measure(tick_text(xlog_, t));
      l.x = std::floor(left + (t - xlo) * scale - l.w / 2);
      l.y = std::floor(bottom);
      // Stops at the first collision, leaving the list short; it is refilled with blanks below.
      if (l.x < prev_right) {
        x_overlap = true;
        break;
      }
      prev_right = l.x + l.w;
      x_labels_.push_back(l);
    }
    if (!x_overlap) bottom += P + label_h;
  }
  if (y_labels_on && !y_overlap) {
    // Each label sits centred on its grid line of the final plot area.
    const double scale = usable_range(ylo, yhi) ? (top - bottom) / (yhi - ylo) : 0.0;
    // Labels and major ticks pair by index, as the first pass added one label per tick.
    for (std::size_t k = 0; k < y_labels_.size(); ++k) {
      Label& l = y_labels_[k];
      l.x = std::floor(y_label_left);
      l.y = std::floor(bottom - l.h / 2 + (y_ticks_.major[k] - ylo) * scale);
    }
  }
  // Titles are centred on the plot area, not the item, so they wait for its final edges.
  if (x_title_) x_title_->x = std::floor(left + (right - left) / 2 - x_title_->w / 2);
  if (y_title_) y_title_->y = std::floor(bottom + (top - bottom) / 2 - y_title_->h / 2);
  // Labels that would overlap are all left blank, one per major tick.
  if (x_overlap) {
    x_labels_.assign(x_ticks_.major.size(), Label{});
  }
  if (y_overlap) {
    for (auto& l : y_labels_) l.text.clear();
  }

  // An item smaller than its margins turns the rectangle inside out (width 0 with padding 5 gives
  // 5 to -5); paint_buffer() checks for this before it paints plots.
  px0_ = left;
  py0_ = bottom;
  px1_ = right;
  py1_ = top;

  const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  for (const auto& plot : plots_) {
    if (!plot) continue;
    PlotParams p;
    p.xlog = xlog_;
    p.xmin = xmin_;
    p.xmax = xmax_;
    p.ylog = ylog_;
    // A plot may override either end of the y range alone; the other falls back to the axis.
    p.ymin = plot->ymin().value_or(ymin_);
    p.ymax = plot->ymax().value_or(ymax_);
    p.x0 = px0_;
    p.y0 = py0_;
    p.x1 = px1_;
    p.y1 = py1_;
    p.pixel_ratio = ratio;
    plot->update(p);
  }
  place_cursor();
  // Emitted after all is stored, so handlers that read plot_area() see the new rectangle.
  emit layoutChanged();
}

void Graph::place_cursor() {
  if (!marker_x_) {
    cursor_x_.reset();
    return;
  }
  const double lo = axis(xlog_, xmin_), hi = axis(xlog_, xmax_);
  const double v = axis(xlog_, *marker_x_);
  // With an empty range the line stays where it was.
  if (!usable_range(lo, hi) || !std::isfinite(v)) return;
  // Linear in axis units and not clamped: for a range of 0 to 100 drawn from 50 to 250, a marker
  // at 25 lands on 100 and one at 150 on 350, outside the plot area.
  cursor_x_ = px0_ + (px1_ - px0_) * (v - lo) / (hi - lo);
}

void Graph::paint_buffer() {
  const double W = width(), H = height();
  const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  // Rounded up so that a fractional size is still covered, and at least 1, as an image without
  // pixels cannot be painted on.
  const QSize size(std::max(1, static_cast<int>(std::ceil(W * ratio))), std::max(1, static_cast<int>(std::ceil(H * ratio))));
  // Two buffers take turns: the texture made from the last one may still hold it.
  std::swap(buffer_, spare_);
  // Each buffer is checked on its own turn, so after a resize the second one is replaced at the
  // next paint.
  if (buffer_.size() != size || buffer_.devicePixelRatio() != ratio) {
    buffer_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    buffer_.setDevicePixelRatio(ratio);
  }
  // A reused buffer still holds an older picture.
  buffer_.fill(Qt::transparent);
  QPainter p(&buffer_);
  if (background_color_.alpha() > 0) p.fillRect(QRectF(0, 0, W, H), background_color_);

  // Geometry in graph coordinates: origin bottom-left, y up.
  p.save();
  // Together these map y to H - y. Text would come out mirrored, so the labels wait for the
  // restore.
  p.translate(0, H);
  p.scale(1, -1);
  p.setRenderHint(QPainter::Antialiasing, false);
  const double x0 = px0_, y0 = py0_, x1 = px1_, y1 = py1_;
  const double xlo = axis(xlog_, xmin_), xhi = axis(xlog_, xmax_);
  const double ylo = axis(ylog_, ymin_), yhi = axis(ylog_, ymax_);
  // Width 0 makes a cosmetic pen, one device pixel wide at any scale.
  p.setPen(QPen(tick_color_, 0));
  if (usable_range(xlo, xhi)) {
    const double s = (x1 - x0) / (xhi - xlo);
    for (double t : x_ticks_.major) {
      const double x = x0 + (t - xlo) * s;
      p.drawLine(QPointF(x, y0), QPointF(x, x_grid_ ? y1 : y0 + dp(12)));
    }
    for (double t : x_ticks_.minor) {
      const double x = x0 + (t - xlo) * s;
      p.drawLine(QPointF(x, y0), QPointF(x, y0 + dp(8)));
    }
  }
  if (usable_range(ylo, yhi)) {
    const double s = (y1 - y0) / (yhi - ylo);
    for (double t : y_ticks_.major) {
      const double y = y0 + (t - ylo) * s;
      p.drawLine(QPointF(x0, y), QPointF(y_grid_ ? x1 : x0 + dp(12), y));
    }
    for (double t : y_ticks_.minor) {
      const double y = y0 + (t - ylo) * s;
      p.drawLine(QPointF(x0, y), QPointF(x0 + dp(8), y));
    }
  }
  if (draw_border_) {
    p.setPen(QPen(border_color_, 0));
    const QPointF strip[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    p.drawPolyline(strip, 5);
  }
  p.restore();
  if (x1 > x0 && y1 > y0) {
    // The plot area clips its plots.
    p.save();
    p.setClipRect(QRectF(x0, H - y1, x1 - x0, y1 - y0));
    for (const auto& plot : plots_)
      if (plot) plot->paint(p, H);
    p.restore();
  }

  // Labels, upright, in item coordinates.
  p.setFont(label_font());
  p.setPen(label_color());
  p.setRenderHint(QPainter::TextAntialiasing, true);
  auto draw_label = [&](const Label& l) {
    if (l.text.isEmpty()) return;
    // A label's y is its bottom edge, so its top in item coordinates is H - y - h.
    p.drawText(QRectF(l.x, H - l.y - l.h, l.w + 1, l.h), Qt::AlignLeft | Qt::AlignVCenter, l.text);
  };
  for (const auto& l : x_labels_) draw_label(l);
  for (const auto& l : y_labels_) draw_label(l);
  if (x_title_) draw_label(*x_title_);
  if (y_title_) {
    // Turned a quarter turn counter-clockwise about its centre: reads upwards.
    const Label& l = *y_title_;
    p.save();
    p.translate(l.x + l.w / 2, H - (l.y + l.h / 2));
    p.rotate(-90);
    p.drawText(QRectF(-l.w / 2, -l.h / 2, l.w + 1, l.h), Qt::AlignCenter, l.text);
    p.restore();
  }
}

void Graph::updatePolish() {
  // While this is set, schedule() asks for no further polish, yet the flags are still raised;
  // buffer_dirty_ is tested last to catch them.
  in_polish_ = true;
  if (ticks_dirty_) {
    compute_ticks();
    ticks_dirty_ = false;
    layout_dirty_ = true;
  }
  if (layout_dirty_) {
    layout();
    layout_dirty_ = false;
    buffer_dirty_ = true;
  }
  // Runs in every polish and before the buffer test, so a plot that reports a change from here is
  // painted in this pass.
  for (const auto& plot : plots_)
    if (plot) plot->prepare();
  if (buffer_dirty_) {
    paint_buffer();
    buffer_dirty_ = false;
    texture_dirty_ = true;
  }
  in_polish_ = false;
  update();
}

QSGNode* Graph::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* win = window();
  if (!win) return old;
  QSGNode* root = old;
  if (!root) {
    root = new QSGNode;
    // The cursor goes under the buffer: it shows where the buffer is transparent.
    root->appendChildNode(win->createRectangleNode());
    // A new root has no image node yet, so the texture is needed even if the buffer has not
    // changed.
    texture_dirty_ = true;
  }
  // The casts rely on child order: the cursor is appended first and the image, if present, last.
  auto* cursor = static_cast<QSGRectangleNode*>(root->firstChild());
  if (cursor_x_) {
    cursor->setRect(QRectF(std::floor(*cursor_x_), 0, std::max(1.0, std::round(dp(1))), height()));
  } else {
    // An empty rectangle hides the line while its node stays in place.
    cursor->setRect(QRectF());
  }
  cursor->setColor(marker_color_);
  if (texture_dirty_ && !buffer_.isNull()) {
    QSGImageNode* image = root->childCount() > 1 ? static_cast<QSGImageNode*>(root->lastChild()) : nullptr;
    const bool fresh = !image;
    if (fresh) {
      image = win->createImageNode();
      // Every upload makes a new texture, which the node then owns and frees.
      image->setOwnsTexture(true);
      image->setFiltering(QSGTexture::Nearest);
    }
    image->setTexture(win->createTextureFromImage(buffer_));
    // The target is in item units, the source below in pixels. Taking the target from the buffer
    // keeps one buffer pixel per device pixel even where its size was rounded up.
    image->setRect(QRectF(0, 0, buffer_.width() / buffer_.devicePixelRatio(), buffer_.height() / buffer_.devicePixelRatio()));
    image->setSourceRect(QRectF(0, 0, buffer_.width(), buffer_.height()));
    // The graph's node may be shown already with the cursor alone (no buffer yet), and the software renderer
    // looks at an added node at once: the image joins only with its texture.
    if (fresh) root->appendChildNode(image);
    // Cleared only after an upload; while the buffer is null the request stays pending.
    texture_dirty_ = false;
  }
  return root;
}

}  // namespace velquist
