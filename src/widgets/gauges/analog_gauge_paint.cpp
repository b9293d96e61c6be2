// The analog gauge's painting: the cached layers (background; ticks and label markers), the sweep rings'
// cached pictures cut into wedges, the central labels' pictures of their texts, and each frame's needles
// (see analog_gauge.h).
#include "widgets/gauges/analog_gauge.h"

#include "uix/texture/gauge_pictures.h"
#include "util/frame_clock.h"

#include <QImage>
#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace velquist {

namespace analog_gauge_paint_cpp {

// Qt's arc angles: 1/16 degree, counter-clockwise from 3 o'clock.
int qt_angle(double clockwise_from_top) { return int(std::lround((90.0 - clockwise_from_top) * 16)); }
int qt_span(double clockwise_span) { return int(std::lround(-clockwise_span * 16)); }

void stroke_arc(QPainter& p, const QRectF& rect, const QColor& color, double width, double start, double span) {
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
  p.drawArc(rect, qt_angle(start), qt_span(span));
}

// A lap's active arc over `span` degrees from the scale's start, over its glow band when the look has one:
// the shared alpha profile spread over 0.075 of the dial each side of the ring.
void stroke_active_arc(QPainter& p, const QRectF& rect, const Rgba& active, double half_width, bool glow, double g,
                       double start, double span) {
  if (glow) {
    const auto& profile = analog::glow_profile();
    const double band = 0.075 * g;
    for (std::size_t k = 0; k < profile.size() / 2; ++k) {
      QColor color = clamped_qcolor(active);
      color.setAlphaF(float(profile[k] / 255.0 * active[3] * 0.5));
      stroke_arc(p, rect, color, 2 * half_width + band * (1.0 - double(k) / double(profile.size() / 2)), start, span);
    }
  }
  stroke_arc(p, rect, clamped_qcolor(active), 2 * half_width, start, span);
}

}  // namespace analog_gauge_paint_cpp

void AnalogGauge::request_static_rebuild() {
  static_dirty_ = true;
  name_fit_.reset();
  if (frame_clock().now() - created_at_ < EARLY_PERIOD) {
    rebuild_trigger_->arm();
  } else {
    repaint();
  }
}

void AnalogGauge::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  BaseGauge::geometryChange(new_geometry, old_geometry);
  if (new_geometry.size() == old_geometry.size()) return;
  static_dirty_ = true;
  name_fit_.reset();
  picture_trigger_->arm();
  repaint();
}

void AnalogGauge::render_pictures() {
  const double g = diameter();
  needle_picture_ = fit_gauge_picture(look_.needle_encoded_image,
                                      QSizeF(g * look_.needle_size_pct[0], g * look_.needle_size_pct[1]));
  background_picture_ = fit_gauge_picture(look_.background_encoded_image, QSizeF(std::max(width(), MIN_SIZE), std::max(height(), MIN_SIZE)));
  tinted_needles_.clear();
  static_dirty_ = true;
  repaint();
}

QFont AnalogGauge::font_of_size(double pixel_size, bool bold) const {
  QFont font(font_family_);
  font.setPixelSize(std::max(1, int(std::lround(pixel_size))));
  font.setBold(bold);
  return font;
}

void AnalogGauge::rebuild_static_layers() {
  ++static_rebuilds_;
  static_dirty_ = false;
  const QSize size(int(std::ceil(std::max(width(), MIN_SIZE))), int(std::ceil(std::max(height(), MIN_SIZE))));
  const double g = diameter();
  const QPointF c = centre();

  // Under: the background sector, tinted picture over its fill.
  under_layer_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  under_layer_.fill(Qt::transparent);
  {
    QPainter p(&under_layer_);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dial(c.x() - g / 2, c.y() - g / 2, g, g);
    const double from = look_.angle_start - look_.extra_angle;
    const double span = std::fabs(look_.angle_end - look_.angle_start) + 2 * look_.extra_angle;
    QPainterPath sector;
    if (span >= 360) {
      sector.addEllipse(dial);
    } else {
      sector.moveTo(c);
      sector.arcTo(dial, 90.0 - from, -span);
      sector.closeSubpath();
    }
    const Rgba fill = background_fill();
    under_fill_ = fill;
    under_layer_drawn_ = !background_picture_.isNull() || clamped_qcolor(fill).alpha() > 0;
    if (background_picture_.isNull()) {
      p.fillPath(sector, clamped_qcolor(fill));
    } else {
      p.setClipPath(sector);
      const QImage tinted = tint_picture(background_picture_, fill);
      p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), tinted);
    }
  }
  // The labels' pictures were drawn for the look, size and channel of before.
  label_pictures_[0].clear();
  label_pictures_[1].clear();
  glyph_pictures_.clear();

  // Over: ticks, then label markers.
  over_layer_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  over_layer_.fill(Qt::transparent);
  QPainter p(&over_layer_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  auto stroke_ticks = [&](const std::vector<double>& angles, double inset, double length, double half_width, const Rgba& color) {
    QPen pen(clamped_qcolor(color), std::max(0.5, 2 * half_width), Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    over_layer_drawn_ = over_layer_drawn_ || (!angles.empty() && pen.color().alpha() > 0);
    for (double a : angles) p.drawLine(analog::point_at(c.x(), c.y(), g, a, inset), analog::point_at(c.x(), c.y(), g, a, inset + length));
  };
  over_layer_drawn_ = false;
  if (look_.show_major_ticks)
    stroke_ticks(major_tick_angles(), g * look_.major_ticks_offset_pct, g * look_.major_ticks_height_pct,
                 major_tick_half_width(), look_.major_ticks_color);
  if (look_.show_minor_ticks && look_.minor_ticks_count >= 1)
    stroke_ticks(minor_tick_angles(), g * look_.minor_ticks_offset_pct, g * look_.minor_ticks_height_pct,
                 minor_tick_half_width(), look_.minor_ticks_color);
  if (look_.show_label_markers) {
    p.setFont(font_of_size(g * look_.label_markers_font_size_pct));
    p.setPen(clamped_qcolor(look_.label_markers_color));
    for (const auto& [text, box] : label_boxes(scale_, g, c)) {
      p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
      over_layer_drawn_ = true;
    }
  }
  // The rings' pictures are drawn again with the look they belong to.
  sweep_rings_.clear();
}

void AnalogGauge::draw_label(QPainter& p, QStaticText& text, const QString& content, bool rich, const QFont& font,
                             const Rgba& color, Qt::Alignment align) {
  const Qt::TextFormat format = rich ? Qt::RichText : Qt::PlainText;
  if (text.text() != content || text.textFormat() != format || text.textOption().alignment() != align) {
    text.setText(content);
    text.setTextFormat(format);
    text.setTextOption(QTextOption(align));
  }
  p.setFont(font);
  p.setPen(clamped_qcolor(color));
  text.prepare(p.transform(), font);
}

void AnalogGauge::draw_central_label(QPainter& p, int which, const QString& content, bool draw) {
  const double g = diameter();
  if (which == 0) {
    const bool several = active_laps_count() > 1;
    draw_label(p, value_text_, content, several, font_of_size(g * look_.central_markers_font_size_pct[0], true),
               on_face(look_.central_markers_color[0]), several ? Qt::AlignLeft : Qt::AlignHCenter);
    if (draw) p.drawStaticText(central_label_position(0, value_text_.size()), value_text_);
  } else {
    draw_label(p, name_text_, content, look_.channel_value_multiplier > 1,
               font_of_size(name_font_size()), on_face(look_.central_markers_color[1]),
               Qt::AlignHCenter);
    if (draw) p.drawStaticText(central_label_position(1, name_text_.size()), name_text_);
  }
}

bool AnalogGauge::paint_value_glyphs(QPainter& p, const QString& content) {
  // Only a lone lap's plain value, under a painter that moves and scales alike.
  const QTransform& placed = p.transform();
  if (active_laps_count() != 1 || placed.type() > QTransform::TxScale || placed.m11() != placed.m22() ||
      placed.m11() <= 0)
    return false;
  const double scale = placed.m11();
  const double font_size = diameter() * look_.central_markers_font_size_pct[0];
  const QFont font = font_of_size(font_size, true);
  // Below that size Qt copies glyphs from its own cache: drawing is cheap there.
  if (font.pixelSize() * scale < GLYPH_PICTURES_FROM) return false;
  if (scale != glyph_pictures_scale_) {
    glyph_pictures_.clear();
    glyph_pictures_scale_ = scale;
  }
  // Laid out once, as drawing the text lays it out (one line, centred, without a width): its size places
  // it, and each character's pen stands where the line puts it, kerning included. The value changes with
  // every sample; measuring it again, or each character's stretch of it, would shape it again each time.
  QTextLayout layout(content, font);
  layout.setTextOption(QTextOption(Qt::AlignHCenter));
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(std::numeric_limits<double>::max());
  }
  layout.endLayout();
  if (!line.isValid()) return false;
  const QPen pen(clamped_qcolor(look_.central_markers_color[0]));
  const QPointF origin = central_label_position(0, layout.boundingRect().size());
  const QFontMetricsF metrics(font);
  const double baseline = origin.y() + metrics.ascent();
  for (qsizetype i = 0; i < content.size(); ++i) {
    const QChar ch = content.at(i);
    if (ch.isSpace()) continue;
    const double x = origin.x() + line.cursorToX(int(i));
    const QPointF at = placed.map(QPointF(x, baseline));
    QPoint pen_pixel(int(std::floor(at.x())), int(std::floor(at.y())));
    int phase_x = int(std::lround((at.x() - pen_pixel.x()) * GLYPH_PHASES));
    int phase_y = int(std::lround((at.y() - pen_pixel.y()) * GLYPH_PHASES));
    if (phase_x == GLYPH_PHASES) {
      phase_x = 0;
      pen_pixel.rx() += 1;
    }
    if (phase_y == GLYPH_PHASES) {
      phase_y = 0;
      pen_pixel.ry() += 1;
    }
    auto [it, made] = glyph_pictures_.try_emplace({ch.unicode(), phase_x, phase_y});
    if (made) {
      ++glyph_pictures_drawn_;
      const QPointF phase(double(phase_x) / GLYPH_PHASES, double(phase_y) / GLYPH_PHASES);
      // The character's ink about its pen, in device pixels, with room for antialiasing and overhangs.
      const QRectF ink = QTransform::fromScale(scale, scale).mapRect(metrics.boundingRect(ch)).translated(phase);
      const QRect box = ink.toAlignedRect().adjusted(-2, -2, 2, 2);
      GlyphPicture& picture = it->second;
      picture.offset = box.topLeft();
      if (!box.isEmpty()) {
        picture.pixels = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        picture.pixels.fill(Qt::transparent);
        QPainter gp(&picture.pixels);
        gp.setRenderHints(p.renderHints());
        gp.setTransform(QTransform(scale, 0, 0, scale, phase.x() - box.x(), phase.y() - box.y()));
        gp.setFont(font);
        gp.setPen(pen);
        gp.drawText(QPointF(0, 0), QString(ch));
      }
    }
    const GlyphPicture& picture = it->second;
    if (picture.pixels.isNull()) continue;
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(pen_pixel + picture.offset, picture.pixels);
    p.restore();
  }
  return true;
}

void AnalogGauge::paint_label_picture(QPainter& p, int which, const QString& content) {
  // A text drawn large is filled as glyph outlines, which costs more than the rest of a frame: each text is
  // drawn once into a picture in device pixels, at the same place within them, and copied from then on.
  const QTransform& placed = p.transform();
  if (placed != label_pictures_transform_) {
    label_pictures_[0].clear();
    label_pictures_[1].clear();
    label_pictures_transform_ = placed;
  }
  std::list<LabelPicture>& kept = label_pictures_[std::size_t(which)];
  auto it = std::find_if(kept.begin(), kept.end(), [&content](const LabelPicture& v) { return v.text == content; });
  if (it == kept.end()) {
    ++label_pictures_drawn_;
    QStaticText& text = which == 0 ? value_text_ : name_text_;
    // Laid out where drawing would put it, with the painter's font and pen as drawing would set them.
    p.save();
    draw_central_label(p, which, content, false);
    const QFont font = p.font();
    const QPen pen = p.pen();
    p.restore();
    const QRectF box(central_label_position(which, text.size()), text.size());
    // Glyphs may reach past their layout box (overhangs, accents, a bold face): half the font's size around.
    const double margin = std::max(2.0, double(font.pixelSize()) / 2);
    const QRect device = placed.mapRect(box.adjusted(-margin, -margin, margin, margin)).toAlignedRect();
    LabelPicture picture{content, device.topLeft(), QImage()};
    if (!device.isEmpty()) {
      picture.pixels = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
      picture.pixels.fill(Qt::transparent);
      QPainter ip(&picture.pixels);
      ip.setRenderHints(p.renderHints());
      ip.setTransform(placed * QTransform::fromTranslate(-device.x(), -device.y()));
      ip.setFont(font);
      ip.setPen(pen);
      ip.drawStaticText(box.topLeft(), text);
    }
    kept.push_front(std::move(picture));
    // Values repeat (a steady reading, one that comes and goes); the name has one text.
    if (kept.size() > (which == 0 ? VALUE_PICTURES : 1)) kept.pop_back();
    it = kept.begin();
  } else if (it != kept.begin()) {
    kept.splice(kept.begin(), kept, it);
    it = kept.begin();
  }
  if (it->pixels.isNull()) return;
  p.save();
  p.resetTransform();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(it->origin, it->pixels);
  p.restore();
}

AnalogGauge::RingPath AnalogGauge::ring_path(int position) const {
  const analog::Ring ring = sweep_ring(position);
  const QPointF c = centre();
  const double r = ring.diameter / 2;
  const double reach = ring.half_width + (look_.sweep_line_properties.glow ? 0.075 * diameter() / 2 : 0.0);
  // The ring's pictures: its square with a pixel to spare for the antialiased edge, on whole pixels so
  // that their pixels are those the strokes would set on the dial.
  const double half = r + reach + 2;
  const QPoint origin(int(std::floor(c.x() - half)), int(std::floor(c.y() - half)));
  const QPoint end(int(std::ceil(c.x() + half)), int(std::ceil(c.y() + half)));
  return {ring, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), reach, origin, QSize(end.x() - origin.x(), end.y() - origin.y())};
}

void AnalogGauge::paint_sweeps_stroked(QPainter& p) {
  const auto& sp = look_.sweep_line_properties;
  const double range = angle_range();
  for (std::size_t i = 0; i < laps_source_ref_.size(); ++i) {
    const SourceRef& lap = laps_source_ref_[i];
    const RingPath path = ring_path(int(i));
    analog_gauge_paint_cpp::stroke_arc(p, path.rect, clamped_qcolor(sp.background), 2 * path.ring.half_width, look_.angle_start, range);
    const double end = std::min(look_.angle_start + range, needle_angle(lap));
    const double span = end - look_.angle_start;
    if (span <= 0) continue;
    analog_gauge_paint_cpp::stroke_active_arc(p, path.rect, sweep_active_color(lap), path.ring.half_width, sp.glow, diameter(),
                           look_.angle_start, span);
  }
}

QImage AnalogGauge::draw_ring_picture(const RingPath& path, const std::function<void(QPainter&, const QRectF&)>& stroke) {
  QImage picture(path.picture_size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-path.origin);
  stroke(p, path.rect);
  ++sweep_pictures_drawn_;
  return picture;
}

std::vector<AnalogGauge::SweepPiece> AnalogGauge::cut_into_wedges(const SweepPiece& picture, QPointF c, double start,
                                                                  double range) {
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  const int count = std::max(1, int(std::ceil(range / WEDGE)));
  // Angles from the start run from half the gap before it, so that the strokes' antialiased ends on either
  // side of the gap fall to the wedges beside them.
  const double from = -std::max(0.0, 360.0 - range) / 2;
  const QImage& image = picture.pixels;
  const int w = image.width(), h = image.height();
  std::vector<int> wedge_of(std::size_t(w) * std::size_t(h), -1);
  std::vector<QRect> boxes(static_cast<std::size_t>(count));
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const double dy = picture.origin.y() + y + 0.5 - c.y();
    for (int x = 0; x < w; ++x) {
      if (qAlpha(line[x]) == 0) continue;
      const double dx = picture.origin.x() + x + 0.5 - c.x();
      double angle = std::atan2(dx, -dy) * kDegrees - start;
      angle -= 360.0 * std::floor((angle - from) / 360.0);
      const int k = std::clamp(int(std::floor(angle / WEDGE)), 0, count - 1);
      wedge_of[std::size_t(y) * std::size_t(w) + std::size_t(x)] = k;
      boxes[std::size_t(k)] |= QRect(x, y, 1, 1);
    }
  }
  std::vector<SweepPiece> wedges(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < wedges.size(); ++k) {
    const QRect& box = boxes[k];
    wedges[k].origin = picture.origin + box.topLeft();
    if (box.isEmpty()) continue;
    QImage pixels(box.size(), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    for (int y = box.top(); y <= box.bottom(); ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      auto* out = reinterpret_cast<QRgb*>(pixels.scanLine(y - box.top()));
      for (int x = box.left(); x <= box.right(); ++x) {
        if (wedge_of[std::size_t(y) * std::size_t(w) + std::size_t(x)] == int(k)) out[x - box.left()] = in[x];
      }
    }
    wedges[k].pixels = std::move(pixels);
  }
  return wedges;
}

QImage AnalogGauge::up_to_edge(const SweepPiece& wedge, QPointF c, double angle) {
  // The edge's normal points to larger angles: a pixel's signed distance along it says how far past the
  // edge its centre lies, and its coverage falls from 1 to 0 across the pixel there.
  const double a = angle * 3.14159265358979323846 / 180.0;
  const double nx = std::cos(a), ny = std::sin(a);
  const QImage& image = wedge.pixels;
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    const double dy = wedge.origin.y() + y + 0.5 - c.y();
    for (int x = 0; x < image.width(); ++x) {
      const double dx = wedge.origin.x() + x + 0.5 - c.x();
      const double cover = std::clamp(0.5 - (dx * nx + dy * ny), 0.0, 1.0);
      const QRgb pixel = in[x];
      if (cover >= 1.0 || pixel == 0) {
        line[x] = pixel;
        continue;
      }
      const unsigned scale = unsigned(std::lround(cover * 256));
      line[x] = qRgba(int((unsigned(qRed(pixel)) * scale) >> 8), int((unsigned(qGreen(pixel)) * scale) >> 8),
                      int((unsigned(qBlue(pixel)) * scale) >> 8), int((unsigned(qAlpha(pixel)) * scale) >> 8));
    }
  }
  return out;
}

void AnalogGauge::paint_sweeps_cached(QPainter& p, QSize size) {
  const auto& sp = look_.sweep_line_properties;
  const int range = angle_range();
  const SweepKey key{size, laps_source_ref_.size(), sp, look_.angle_start, range};
  if (key != sweep_key_) {
    sweep_key_ = key;
    sweep_rings_.clear();
  }
  if (sweep_rings_.size() != laps_source_ref_.size()) sweep_rings_.assign(laps_source_ref_.size(), SweepRing{});
  const double g = diameter();
  const QPointF c = centre();
  // Where the strokes begin and end, to the 1/16 degree Qt's arcs take.
  const int from = analog_gauge_paint_cpp::qt_angle(look_.angle_start);
  const int full = analog_gauge_paint_cpp::qt_span(range);
  const double start = 90.0 - from / 16.0;
  for (std::size_t i = 0; i < laps_source_ref_.size(); ++i) {
    const SourceRef& lap = laps_source_ref_[i];
    const RingPath path = ring_path(int(i));
    SweepRing& ring = sweep_rings_[i];
    if (ring.background.pixels.isNull()) {
      ring.background = {path.origin, draw_ring_picture(path, [&](QPainter& rp, const QRectF& rect) {
                           analog_gauge_paint_cpp::stroke_arc(rp, rect, clamped_qcolor(sp.background), 2 * path.ring.half_width,
                                           look_.angle_start, range);
                         })};
    }
    p.drawImage(ring.background.origin, ring.background.pixels);
    const double end = std::min(look_.angle_start + range, needle_angle(lap));
    const double span = end - look_.angle_start;
    if (span <= 0) continue;
    const Rgba color = sweep_active_color(lap);
    auto& [newest, older] = ring.active;
    if (newest.second.empty() || newest.first != color) {
      std::swap(newest, older);
      if (newest.second.empty() || newest.first != color) {
        const SweepPiece picture{path.origin, draw_ring_picture(path, [&](QPainter& rp, const QRectF& rect) {
                                   analog_gauge_paint_cpp::stroke_active_arc(rp, rect, color, path.ring.half_width, sp.glow, g,
                                                          look_.angle_start, range);
                                 })};
        newest = {color, cut_into_wedges(picture, c, start, range)};
      }
    }
    // The active arc up to the value: the wedges before it as they are, the one its edge crosses up to
    // the edge, where the stroked arc's flat end would be.
    const int shown = analog_gauge_paint_cpp::qt_span(span);
    const double reached = -shown / 16.0;
    const std::size_t edge = shown == full ? newest.second.size() : std::min(newest.second.size() - 1, std::size_t(reached / WEDGE));
    for (std::size_t k = 0; k < edge; ++k) {
      const SweepPiece& wedge = newest.second[k];
      if (!wedge.pixels.isNull()) p.drawImage(wedge.origin, wedge.pixels);
    }
    if (edge < newest.second.size() && !newest.second[edge].pixels.isNull()) {
      p.drawImage(newest.second[edge].origin, up_to_edge(newest.second[edge], c, start + reached));
    }
  }
}

void AnalogGauge::paint_dial(QPainter& p, SweepPainting sweeps, LabelPainting labels) {
  const QSize size(int(std::ceil(std::max(width(), MIN_SIZE))), int(std::ceil(std::max(height(), MIN_SIZE))));
  // The background's colour also follows the alert and whether the dial shows a value at all.
  if (static_dirty_ || under_layer_.size() != size || background_fill() != under_fill_) rebuild_static_layers();
  p.setRenderHint(QPainter::Antialiasing);
  // The cached pictures land on whole pixels unscaled, where smoothing changes nothing but takes the raster
  // engine off its plain copy (ten times the cost); only the turned needles need it.
  const QTransform& placed = p.transform();
  const bool on_pixels = placed.type() <= QTransform::TxTranslate && placed.dx() == std::trunc(placed.dx()) &&
                         placed.dy() == std::trunc(placed.dy());
  p.setRenderHint(QPainter::SmoothPixmapTransform, !on_pixels);
  if (under_layer_drawn_) p.drawImage(QPointF(0, 0), under_layer_);

  const QPointF c = centre();
  const std::size_t laps = active_laps_count();

  // Central labels, the value then the name, each copied from the picture of its text.
  const QString contents[] = {central_value_text(), central_name_text()};
  for (int which : {0, 1}) {
    const QString& content = contents[which];
    if (content.isEmpty()) continue;
    if (labels == LabelPainting::drawn) {
      draw_central_label(p, which, content);
    } else if (which == 1 || !paint_value_glyphs(p, content)) {
      paint_label_picture(p, which, content);
    }
  }

  // Sweep rings, nested from the rim inwards.
  if (look_.show_sweep_line_drawing) {
    if (laps > std::size_t(analog::MAX_LAPS_COUNT)) throw std::logic_error("Exceeded maximum number of circular sweep_lines.");
    if (sweeps == SweepPainting::stroked) {
      paint_sweeps_stroked(p);
    } else {
      paint_sweeps_cached(p, size);
    }
  }

  if (over_layer_drawn_) p.drawImage(QPointF(0, 0), over_layer_);

  // Needles on top of everything.
  if (look_.show_needle && !needle_picture_.isNull()) {
    if (laps > std::size_t(analog::MAX_LAPS_COUNT)) throw std::logic_error("Exceeded maximum number of needles.");
    const QRectF rect = needle_rect();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const SourceRef& lap : laps_source_ref_) {
      const Rgba tint = needle_tint(lap);
      auto& cached = tinted_needles_[lap];
      if (cached.second.isNull() || cached.first != tint) cached = {tint, tint_picture(needle_picture_, tint)};
      p.save();
      p.translate(c);
      p.rotate(needle_angle(lap));
      p.translate(-c);
      p.drawImage(rect, cached.second);
      p.restore();
    }
  }
}

// ---- AnalogDial ----

AnalogDial::AnalogDial(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void AnalogDial::set_gauge(AnalogGauge* gauge) {
  if (gauge == gauge_) return;
  if (gauge_) disconnect(gauge_, nullptr, this, nullptr);
  gauge_ = gauge;
  if (gauge_) connect(gauge_, &AnalogGauge::dialChanged, this, [this] { update(); });
  emit gaugeChanged();
  update();
}

void AnalogDial::paint(QPainter* painter) {
  if (gauge_) gauge_->paint_dial(*painter);
}

}  // namespace velquist
