/*
 * Writes the end values of a heat scale as text and paints its colour bar. A change of size or
 * enabled state leads to redraw, which fills rows_ and image_ on the item's side and sets
 * texture_dirty_. The next updatePaintNode turns the image into a texture and clears the flag, so
 * paints in between reuse the texture already uploaded.
 */
#include "widgets/gauges/heat_legend.h"

#include <QLocale>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace velquist {

QString heat_legend_value_text(double value) {
  // The bound of 1e15 keeps the cast inside the range of long long. Larger whole numbers,
  // infinities and NaN take the general form below, as 7.5 does.
  if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
    return QString::number(static_cast<long long>(value));
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void HeatLegend::set_min_value(double v) {
  if (v == min_value_) return;
  min_value_ = v;
  emit min_valueChanged();
}

void HeatLegend::set_max_value(double v) {
  if (v == max_value_) return;
  max_value_ = v;
  emit max_valueChanged();
}

void HeatLegend::set_title(const QString& t) {
  if (t == title_) return;
  title_ = t;
  emit titleChanged();
}

HeatLegendBar::HeatLegendBar(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

std::vector<Rgb8> HeatLegendBar::row_colors(int height) {
  std::vector<Rgb8> rows;
  if (height <= 0) return rows;
  rows.reserve(std::size_t(height));
  const HeatColorGradient gradient;
  // For a height of 4 the rows take the gradient at 0, 0.25, 0.5 and 0.75; the top row stays one
  // step short of 1.
  for (int i = 0; i < height; ++i) rows.push_back(gradient.get_color_value_rgb(double(i) / height));
  return rows;
}

void HeatLegendBar::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  if (new_geometry.size() != old_geometry.size()) redraw();
}

void HeatLegendBar::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // Enabling again draws at the size reached meanwhile; on disabling, redraw returns at once.
  if (change == ItemEnabledHasChanged) redraw();
}

void HeatLegendBar::redraw() {
  if (!isEnabled()) return;
  rows_ = row_colors(int(std::floor(height())));
  // One texel per row; the top row of the image is the top of the bar.
  image_ = QImage(1, std::max(1, int(rows_.size())), QImage::Format_RGB888);
  // Without rows the image still has one pixel, which setPixel below would leave undefined.
  image_.fill(Qt::black);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Rgb8& c = rows_[i];
    image_.setPixel(0, int(rows_.size() - 1 - i), qRgb(c[0], c[1], c[2]));
  }
  texture_dirty_ = true;
  update();
}

QSGNode* HeatLegendBar::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (rows_.empty() || !window()) {
    delete node;
    return nullptr;
  }
  if (!node) {
    node = window()->createImageNode();
    // The node frees its old texture when a new one is set, so repeated redraws do not pile up
    // textures.
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Nearest);
    // A new node has no texture, even if image_ was uploaded to an earlier one.
    texture_dirty_ = true;
  }
  if (texture_dirty_) {
    node->setTexture(window()->createTextureFromImage(image_));
    texture_dirty_ = false;
  }
  // The bar as drawn: its width follows the item, its height stays that of the drawing.
  node->setRect(QRectF(0, height() - double(rows_.size()), width(), double(rows_.size())));
  return node;
}

}  // namespace velquist
