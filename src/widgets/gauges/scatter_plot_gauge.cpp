#include "widgets/gauges/scatter_plot_gauge.h"

#include "theme/color_scheme.h"
#include "util/log.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <set>

namespace velquist {

namespace {

std::optional<double> value_at(const ChannelData& d, std::size_t i) {
  if (!d.values || i >= d.values->size()) return std::nullopt;
  return (*d.values)[i];
}

std::size_t value_count(const ChannelData& d) { return d.values ? d.values->size() : 0; }

bool same_lap(const ChannelData& a, const ChannelData& b) {
  const SourceRef* ra = source_ref_of(a);
  const SourceRef* rb = source_ref_of(b);
  if (!ra || !rb) return ra == rb;
  return *ra == *rb;
}

QString axis_label(const GaugeOverrides& o, const std::string& channel) {
  const int p = std::clamp(o.precision, 0, 16);
  return QStringLiteral("%1    %2    %3")
      .arg(QString::number(o.minval, 'f', p), QString::fromStdString(channel), QString::number(o.maxval, 'f', p));
}

}  // namespace

ScatterPlotGauge::ScatterPlotGauge(QQuickItem* parent) : BaseGauge(parent) {}

ScatterPlotGauge::~ScatterPlotGauge() {
  if (render_trigger_) render_trigger_->cancel();
}

std::size_t ScatterPlotGauge::sampling_interval(std::size_t n) {
  // nearbyint rounds halves to even in the default rounding mode.
  const double r = std::nearbyint(double(n) / double(MAX_SAMPLES));
  return std::max<std::size_t>(1, static_cast<std::size_t>(r));
}

QRectF ScatterPlotGauge::plot_area() const {
  if (!plus_minus_chart_) return QRectF(0, 0, width(), height());
  const double side = std::min(width(), height());
  return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

void ScatterPlotGauge::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  BaseGauge::geometryChange(new_geometry, old_geometry);
  if (new_geometry.size() != old_geometry.size()) {
    emit plot_areaChanged();
    schedule_render();
  }
}

std::string ScatterPlotGauge::config_channel(const char* tab) const {
  if (!gauge_config().exists()) return {};
  const Json& c = json::get_or_null(json::get_or_null(gauge_config().get(), tab), "channel");
  if (c.is_string()) return c.get<std::string>();
  if (c.is_array() && !c.empty() && c[0].is_string()) return c[0].get<std::string>();
  return {};
}

const std::vector<std::shared_ptr<ChannelData>>* ScatterPlotGauge::data_of(const std::string& channel) const {
  if (channel.empty()) return nullptr;
  return gauge_data_.find(channel);
}

std::shared_ptr<ChannelData> ScatterPlotGauge::lap_data(const std::string& channel, const SourceRef& lap) const {
  return find_lap_data(data_of(channel), lap);
}

void ScatterPlotGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  append_complete_lap(gauge_data_, channels, results);
  schedule_render();
}

void ScatterPlotGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  if (auto* list = gauge_data_.find(channel)) erase_lap_data(*list, source_ref);
  schedule_render();
}

void ScatterPlotGauge::clear_data(const SourceRef& source_ref) {
  (void)source_ref;
  schedule_render();
}

void ScatterPlotGauge::schedule_render() {
  if (!render_trigger_) render_trigger_ = frame_clock().create_trigger([this](double) { render(); }, REDRAW_TRIGGER);
  render_trigger_->cancel();
  render_trigger_->arm();
}

void ScatterPlotGauge::changed() {
  ++revision_;
  emit dotsChanged();
}

void ScatterPlotGauge::set_plus_minus(bool on) {
  if (on == plus_minus_chart_) return;
  plus_minus_chart_ = on;
  emit plot_areaChanged();
}

void ScatterPlotGauge::draw_grid(int w, int h) {
  grid_ = QImage(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
  grid_.fill(Qt::transparent);
  QPainter p(&grid_);
  const QColor c = ColorScheme::to_qcolor(ColorScheme::get_medium_background());
  auto pen = [&](int width) { p.setPen(QPen(c, width)); };
  pen(1);
  // Image rows grow downwards; the grid is laid out from the bottom (y up), so rows are flipped.
  auto hline = [&](int y_up) { p.drawLine(0, h - 1 - y_up, w, h - 1 - y_up); };
  auto vline = [&](int x) { p.drawLine(x, 0, x, h); };
  const int sy = std::max(1, h / 10), sx = std::max(1, w / 10);
  if (plus_minus_chart_) {
    const int cy = h / 2, cx = w / 2;
    for (int d = 0; cy + d <= h || cy - d >= 0; d += sy) {
      hline(cy + d);
      hline(cy - d);
    }
    for (int d = 0; cx + d <= w || cx - d >= 0; d += sx) {
      vline(cx + d);
      vline(cx - d);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    const QPointF centre(w / 2.0, h / 2.0);
    const std::pair<double, int> rings[] = {{1.0, 2}, {0.75, 1}, {0.5, 2}, {0.25, 1}};
    for (const auto& [f, lw] : rings) {
      pen(lw);
      p.drawEllipse(centre, w * f / 2, h * f / 2);
    }
  } else {
    for (int y = 0; y <= h; y += sy) hline(y);
    for (int x = 0; x <= w; x += sx) vline(x);
  }
}

bool ScatterPlotGauge::add_dot(LapDots& lap, const ChannelData& x, const ChannelData& y, const ChannelData* heat,
                               const GaugeOverrides& xo, const GaugeOverrides& yo, const GaugeOverrides* ho,
                               std::size_t i) {
  const auto xv = value_at(x, i);
  const auto yv = value_at(y, i);
  if (!xv || !yv) return false;
  Rgba c = lap.color;
  if (heat && ho) {
    const auto hv = value_at(*heat, i);
    const double range = ho->maxval - ho->minval;
    double p = hv && range != 0 ? (*hv - ho->minval) / range : 0.0;
    if (!std::isfinite(p)) p = 0.0;
    c = HeatColorGradient().get_color_value(p);
  }
  c[3] = DOT_ALPHA;
  const QRectF area = plot_area();
  const double fx = (*xv - xo.minval) / xo.minmax_range();
  const double fy = (*yv - yo.minval) / yo.minmax_range();
  const double r = dot_diameter_ / 2;
  lap.positions.emplace_back(fx * area.width() - r, fy * area.height() - r);
  lap.colors.push_back(c);
  lap.samples.push_back(static_cast<long long>(i));
  return true;
}

void ScatterPlotGauge::render() {
  if (render_trigger_) render_trigger_->cancel();
  if (gauge_data_.size() < 2) return;
  const std::string xch = config_channel("X Axis");
  const std::string ych = config_channel("Y Axis");
  const std::string hch = config_channel("Heat");
  const QString old_x = x_axis_label_, old_y = y_axis_label_;
  x_axis_label_ = QString::fromStdString(xch);
  y_axis_label_ = QString::fromStdString(ych);
  laps_.clear();

  // The note: the channels some lap has no data for.
  std::vector<std::string> missing;
  for (const std::string& ch : {xch, ych, hch}) {
    const auto* list = data_of(ch);
    if (!list) continue;
    for (const auto& d : *list) {
      if (!d->has_values() || !d->get_first_value()) {
        if (std::find(missing.begin(), missing.end(), ch) == missing.end()) missing.push_back(ch);
        break;
      }
    }
  }
  QString note;
  if (!missing.empty()) {
    QStringList names;
    for (const auto& m : missing) names << QString::fromStdString(m);
    note = QStringLiteral("No data for ") + names.join(',');
  }
  if (note != gauge_note_) {
    gauge_note_ = note;
    emit gauge_noteChanged();
  }

  const auto* xs = data_of(xch);
  const auto* ys = data_of(ych);
  const auto* hs = data_of(hch);
  const bool heat_shown = hs && !hs->empty();
  if (heat_shown != has_heat_ || QString::fromStdString(hch) != heat_title_) {
    has_heat_ = heat_shown;
    heat_title_ = QString::fromStdString(hch);
    emit heatChanged();
  }

  // Labels and the area's shape come from the laps' overrides.
  bool plus_minus = false;
  const std::size_t nlaps = xs && ys ? std::min(xs->size(), ys->size()) : 0;
  for (std::size_t i = 0; i < nlaps; ++i) {
    x_overrides_ = select_overrides(*(*xs)[i], "X Axis");
    y_overrides_ = select_overrides(*(*ys)[i], "Y Axis");
    x_axis_label_ = axis_label(x_overrides_, xch);
    y_axis_label_ = axis_label(y_overrides_, ych);
    plus_minus = plus_minus || (x_overrides_.is_plus_minus_gauge() && y_overrides_.is_plus_minus_gauge());
  }
  set_plus_minus(plus_minus);
  if (x_axis_label_ != old_x || y_axis_label_ != old_y) emit labelsChanged();

  const QRectF area = plot_area();
  const int w = int(area.width()), h = int(area.height());
  draw_grid(w, h);
  const double shorter = std::min(area.width(), area.height());
  dot_diameter_ = DOT_SIZE_PCT * shorter;
  highlight_diameter_ = HIGHLIGHTED_DOT_SIZE_PCT * shorter;

  const bool one_lap = gauge_data_.empty() || gauge_data_.begin()->second.size() == 1;
  for (std::size_t i = 0; i < nlaps; ++i) {
    const ChannelData& xd = *(*xs)[i];
    const ChannelData& yd = *(*ys)[i];
    if (!same_lap(xd, yd)) {
      vlog::error("ScatterplotGauge: X and Y data of different laps, lap skipped");
      continue;
    }
    const SourceRef lap_ref = lap_ref_of(xd);
    // The heat data of the same lap.
    std::shared_ptr<ChannelData> hd = heat_shown ? lap_data(hch, lap_ref) : nullptr;
    LapDots lap;
    lap.heat = bool(hd);
    std::size_t count = std::min(value_count(xd), value_count(yd));
    std::optional<GaugeOverrides> ho;
    if (hd) {
      count = std::min(count, value_count(*hd));
      ho = select_overrides(*hd, "Heat");
      if (heat_min_ != ho->minval || heat_max_ != ho->maxval) {
        heat_min_ = ho->minval;
        heat_max_ = ho->maxval;
        emit heatChanged();
      }
    }
    lap.interval = sampling_interval(value_count(xd));
    if (color_sequence())
      lap.color = color_sequence()->get_color(one_lap ? color_key(xch, ych) : color_key(lap_ref));
    const GaugeOverrides xo = select_overrides(xd, "X Axis");
    const GaugeOverrides yo = select_overrides(yd, "Y Axis");
    for (std::size_t s = 0; s < count; s += lap.interval)
      add_dot(lap, xd, yd, hd.get(), xo, yo, ho ? &*ho : nullptr, s);
    lap.live_from = lap.positions.size();
    lap.highlight = QPointF(0, 0);
    lap.highlight_color = Rgba{0, 0, 0, 0};
    laps_.set(lap_ref, std::move(lap));
  }
  changed();
}

void ScatterPlotGauge::update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) {
  LapDots* lap = laps_.find(source_ref);
  if (!lap) return;
  if (removed > 0) {
    // Dots of the samples that left the buffer go; the others' sample indexes move down with it.
    const auto keep = std::lower_bound(lap->samples.begin(), lap->samples.end(), static_cast<long long>(removed));
    const std::size_t drop = std::size_t(keep - lap->samples.begin());
    lap->positions.erase(lap->positions.begin(), lap->positions.begin() + long(drop));
    lap->colors.erase(lap->colors.begin(), lap->colors.begin() + long(drop));
    lap->samples.erase(lap->samples.begin(), keep);
    for (long long& s : lap->samples) s -= static_cast<long long>(removed);
    lap->live_from = lap->live_from > drop ? lap->live_from - drop : 0;
  }
  const auto xd = lap_data(config_channel("X Axis"), source_ref);
  const auto yd = lap_data(config_channel("Y Axis"), source_ref);
  if (xd && yd) {
    const auto hd = lap->heat ? lap_data(config_channel("Heat"), source_ref) : nullptr;
    std::size_t count = std::min(value_count(*xd), value_count(*yd));
    std::optional<GaugeOverrides> ho;
    if (hd) {
      count = std::min(count, value_count(*hd));
      ho = select_overrides(*hd, "Heat");
    }
    const std::size_t from = count > appended ? count - appended : 0;
    for (std::size_t s = from; s < count; ++s) {
      // A sample already drawn (the buffer is not longer than before) gets no second dot.
      if (!lap->samples.empty() && static_cast<long long>(s) <= lap->samples.back()) continue;
      add_dot(*lap, *xd, *yd, hd.get(), x_overrides_, y_overrides_, ho ? &*ho : nullptr, s);
    }
  }
  changed();
}

void ScatterPlotGauge::update_data_index(const SourceRef& source_ref, long long index) {
  LapDots* lap = laps_.find(source_ref);
  if (!lap || lap->positions.empty() || index == NO_SAMPLE_INDEX) return;
  // The nearest drawn sample at or before the index (the first dot before any).
  auto it = std::upper_bound(lap->samples.begin(), lap->samples.end(), index);
  const std::size_t i = it == lap->samples.begin() ? 0 : std::size_t(it - lap->samples.begin()) - 1;
  const double offset = highlight_diameter_ / 4;
  lap->highlight = lap->positions[i] - QPointF(offset, offset);
  lap->highlight_color = HIGHLIGHT_COLOR;
  changed();
}

// ---- ScatterDotsLayer ----

ScatterDotsLayer::ScatterDotsLayer(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  setClip(true);
}

void ScatterDotsLayer::set_gauge(ScatterPlotGauge* gauge) {
  if (gauge == gauge_) return;
  if (gauge_) disconnect(gauge_, nullptr, this, nullptr);
  gauge_ = gauge;
  if (gauge_) connect(gauge_, &ScatterPlotGauge::dotsChanged, this, &QQuickItem::update);
  built_revision_ = ~quint64(0);
  update();
  emit gaugeChanged();
}

namespace {

// Premultiplied, as the vertex colour material expects.
QSGGeometry::ColoredPoint2D vertex(float x, float y, const Rgba& c) {
  QSGGeometry::ColoredPoint2D v;
  const double a = std::clamp(c[3], 0.0, 1.0);
  auto byte = [a](double component) { return uchar(std::clamp(component * a, 0.0, 1.0) * 255.0 + 0.5); };
  v.set(x, y, byte(c[0]), byte(c[1]), byte(c[2]), uchar(a * 255.0 + 0.5));
  return v;
}

}  // namespace

QSGNode* ScatterDotsLayer::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QQuickWindow* win = window();
  if (!gauge_ || !win) {
    delete old;
    built_revision_ = ~quint64(0);
    return nullptr;
  }
  // The software renderer draws no custom geometry: there the same polygons are painted into one image.
  const bool software = win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
  QSGNode* root = old;
  if (!root) {
    root = new QSGNode;
    if (software) {
      QSGImageNode* image = win->createImageNode();
      image->setOwnsTexture(true);
      image->setFiltering(QSGTexture::Linear);
      root->appendChildNode(image);
    } else {
      auto* dots = new QSGGeometryNode;
      auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0,
                                       QSGGeometry::UnsignedIntType);
      geometry->setDrawingMode(QSGGeometry::DrawTriangles);
      dots->setGeometry(geometry);
      dots->setFlag(QSGNode::OwnsGeometry);
      dots->setMaterial(new QSGVertexColorMaterial);
      dots->setFlag(QSGNode::OwnsMaterial);
      root->appendChildNode(dots);
    }
    built_revision_ = ~quint64(0);
  }
  // The grid goes under the dots once there is a grid image: the software renderer looks at a node in the
  // tree at once and cannot draw an image node without its texture.
  auto* grid = root->childCount() > 1 ? static_cast<QSGImageNode*>(root->firstChild()) : nullptr;
  const double w = width(), h = height();
  if (grid) grid->setRect(QRectF(0, 0, w, h));
  if (software) static_cast<QSGImageNode*>(root->lastChild())->setRect(QRectF(0, 0, w, h));
  if (built_revision_ == gauge_->revision()) return root;
  built_revision_ = gauge_->revision();
  const QImage& image = gauge_->grid_image();
  if (!image.isNull()) {
    const bool fresh = !grid;
    if (fresh) {
      grid = win->createImageNode();
      grid->setOwnsTexture(true);
      grid->setFiltering(QSGTexture::Linear);
      grid->setRect(QRectF(0, 0, w, h));
    }
    grid->setTexture(win->createTextureFromImage(image));
    grid->setSourceRect(QRectF(0, 0, image.width(), image.height()));
    if (fresh) root->prependChildNode(grid);
  }

  // Every dot a polygon of DOT_CORNERS corners around its centre: one vertex buffer for the whole plot.
  std::size_t total = 0;
  for (const auto& [ref, lap] : gauge_->laps()) total += lap.positions.size() + (lap.highlight_color[3] > 0 ? 1 : 0);
  QSGGeometry scratch(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedIntType);
  QSGGeometry* geometry = software ? &scratch : static_cast<QSGGeometryNode*>(root->lastChild())->geometry();
  geometry->allocate(int(total * DOT_CORNERS), int(total * (DOT_CORNERS - 2) * 3));
  auto* v = geometry->vertexDataAsColoredPoint2D();
  quint32* idx = geometry->indexDataAsUInt();
  std::array<QPointF, DOT_CORNERS> unit;
  for (int k = 0; k < DOT_CORNERS; ++k) {
    const double a = 2 * M_PI * k / DOT_CORNERS;
    unit[std::size_t(k)] = QPointF(std::cos(a), std::sin(a));
  }
  quint32 base = 0;
  auto emit_dot = [&](const QPointF& corner, double diameter, const Rgba& c) {
    const double r = diameter / 2;
    // Plot-area coordinates are y up from the bottom; the item's grow downwards.
    const double cx = corner.x() + r, cy = h - (corner.y() + r);
    for (int k = 0; k < DOT_CORNERS; ++k)
      *v++ = vertex(float(cx + r * unit[std::size_t(k)].x()), float(cy + r * unit[std::size_t(k)].y()), c);
    for (int k = 1; k + 1 < DOT_CORNERS; ++k) {
      *idx++ = base;
      *idx++ = base + quint32(k);
      *idx++ = base + quint32(k + 1);
    }
    base += DOT_CORNERS;
  };
  for (const auto& [ref, lap] : gauge_->laps()) {
    for (std::size_t i = 0; i < lap.live_from && i < lap.positions.size(); ++i)
      emit_dot(lap.positions[i], gauge_->dot_diameter(), lap.colors[i]);
    if (lap.highlight_color[3] > 0) emit_dot(lap.highlight, gauge_->highlight_diameter(), lap.highlight_color);
    for (std::size_t i = lap.live_from; i < lap.positions.size(); ++i)
      emit_dot(lap.positions[i], gauge_->dot_diameter(), lap.colors[i]);
  }
  vertex_count_ = int(total * DOT_CORNERS);
  geometry_nodes_ = 1;
  if (!software) {
    root->lastChild()->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return root;
  }
  // The software path: the buffer's polygons, in order, painted into one image.
  QImage dots(std::max(1, int(std::ceil(w))), std::max(1, int(std::ceil(h))), QImage::Format_ARGB32_Premultiplied);
  dots.fill(Qt::transparent);
  {
    QPainter p(&dots);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const auto* vs = geometry->vertexDataAsColoredPoint2D();
    QPolygonF polygon(DOT_CORNERS);
    for (std::size_t d = 0; d < total; ++d) {
      const auto* first = vs + d * DOT_CORNERS;
      for (int k = 0; k < DOT_CORNERS; ++k) polygon[k] = QPointF(first[k].x, first[k].y);
      p.setBrush(QColor::fromRgba(qUnpremultiply(qRgba(first->r, first->g, first->b, first->a))));
      p.drawPolygon(polygon);
    }
  }
  auto* image_node = static_cast<QSGImageNode*>(root->lastChild());
  image_node->setTexture(win->createTextureFromImage(dots));
  image_node->setSourceRect(QRectF(0, 0, dots.width(), dots.height()));
  return root;
}

}  // namespace velquist
