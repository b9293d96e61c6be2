/*
 * Builds the textures offered for a gauge background, keeps the picked one and paints a texture
 * inside a circle. The pixel lists are made first, and the model's constructor turns each into a
 * PixelTexture that it owns as a QObject parent. Picking stores a guarded pointer, and the export
 * encodes the texels behind it on request. The circle holds its texture the same way, so a texture
 * destroyed elsewhere reads as null and the circle is then painted white.
 */
#include "uix/texture/texture_picker.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace velquist {

namespace texture_picker {

namespace {

// Alpha bytes of the white patterns, rows of the pixel list from first to last.
const char* const kGlow[] = {
    "19 19 19 26 2f 2f 25 19 19 19", "19 1c 3a 51 5d 5d 50 3a 1c 19", "19 3a 5d 79 8b 8a 79 5d 3a 19",
    "25 50 7a 9e b6 b6 9e 79 50 25", "2f 5d 8a b6 df df b6 8a 5d 2f", "2f 5d 8a b7 de de b6 8a 5d 2f",
    "26 50 79 9e b7 b6 9e 79 50 25", "19 3a 5d 79 8a 8a 79 5c 3a 19", "19 1c 3a 50 5d 5c 50 3a 1c 19",
    "19 19 19 25 2f 30 25 19 19 19",
};
const char* const kVignette[] = {
    "ff ff ff ff ff ff ff ff ff ff", "ff fd df c8 bc bc c8 df fd ff", "ff df bb 9f 8f 8e 9f bc df ff",
    "ff c8 a0 7b 62 62 7b 9f c8 ff", "ff bc 8e 62 3a 3a 62 8f bc ff", "ff bc 8e 62 3a 3a 62 8e bc ff",
    "ff c8 9f 7b 62 62 7b 9f c8 ff", "ff df bc 9f 8e 8f a0 bb df ff", "ff fd df c8 bc bc c9 df fd ff",
    "ff ff ff ff ff ff ff ff ff ff",
};
const char* const kVerticalBand[] = {
    "40 80 ff 80 40", "40 80 ff 80 40", "40 80 ff 80 40", "40 80 ff 80 40", "40 80 ff 80 40",
};
const char* const kHorizontalBand[] = {
    "40 40 40 40 40", "80 80 80 80 80", "ff ff ff ff ff", "80 80 80 80 80", "40 40 40 40 40",
};
const char* const kCross[] = {
    "40 80 ff 80 40", "80 80 ff 80 80", "ff ff ff ff ff", "80 80 ff 80 80", "40 80 ff 80 40",
};

// Joins the rows into one flat list, so the row breaks are lost and the side is found again from
// the length: five rows of five give 25 entries and side 5. The alpha "40" becomes the entry
// "ffffff40". N is deduced from the array, which lets the 10-row and 5-row patterns share this
// code.
template <std::size_t N>
QStringList white_with_alpha(const char* const (&rows)[N]) {
  QStringList out;
  for (const char* row : rows) {
    for (const QString& alpha : QString::fromLatin1(row).split(' ', Qt::SkipEmptyParts)) out << "ffffff" + alpha;
  }
  return out;
}

}  // namespace

std::vector<QStringList> white_patterns() {
  return {white_with_alpha(kGlow), white_with_alpha(kVignette), white_with_alpha(kVerticalBand),
          white_with_alpha(kHorizontalBand), white_with_alpha(kCross)};
}

QStringList random_gradient(std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  QStringList out;
  for (int i = 0; i < 4; ++i) {
    // The three draws happen in this order, since declarators are evaluated left to right; a
    // generator in the same state therefore gives the same colours.
    const int r = byte(random), g = byte(random), b = byte(random);
    out << QString::asprintf("%02x%02x%02xff", r, g, b);
  }
  return out;
}

std::vector<QStringList> texture_list(std::mt19937& random) {
  std::vector<QStringList> out{QStringList{"ffffffff", "ffffffff", "ffffffff", "ffffffff"}};
  for (auto& pattern : white_patterns()) out.push_back(std::move(pattern));
  for (int i = 0; i < TextureSelectorModel::RANDOM_TEXTURE_COUNT; ++i) out.push_back(random_gradient(random));
  return out;
}

}  // namespace texture_picker

// ------------------------------------------------------------------------------------------ selector model

namespace {
std::mt19937 seeded_random() {
  std::random_device device;
  return std::mt19937(device());
}
}  // namespace

TextureSelectorModel::TextureSelectorModel(QObject* parent) : QObject(parent) {
  // One generator serves the list and then the preview, so the preview is a further gradient drawn
  // after the ten in the list, not one of them.
  auto random = seeded_random();
  for (const auto& pixels : texture_picker::texture_list(random)) textures_.push_back(new PixelTexture(pixels, this));
  preview_ = new PixelTexture(texture_picker::random_gradient(random), this);
}

QVariantList TextureSelectorModel::textures() const {
  QVariantList out;
  for (auto* t : textures_) out << QVariant::fromValue(t);
  return out;
}

// No comparison with the current texture here, unlike TextureCircle::set_texture: picking the same
// one again has to notify too. Null clears the pick.
void TextureSelectorModel::set_selected_texture(PixelTexture* texture) {
  selected_ = texture;
  emit selected_textureChanged();
}

QByteArray TextureSelectorModel::encoded_texture() const {
  if (!selected_) return {};
  // Takes texels(), not drawn_image(): the stored PNG has the first texel row at the top, and the
  // flipped image would turn the texture upside down.
  return encode_gauge_texture(selected_->texels());
}

// ------------------------------------------------------------------------------------------ circle

TextureCircle::TextureCircle(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void TextureCircle::set_texture(PixelTexture* texture) {
  if (texture == texture_) return;
  texture_ = texture;
  emit textureChanged();
  update();
}

void TextureCircle::paint(QPainter* painter) {
  const QRectF box = boundingRect();
  if (box.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath circle;
  circle.addEllipse(box);
  if (!texture_) {
    painter->fillPath(circle, Qt::white);
    return;
  }
  // Stretched with linear filtering, as a texture is drawn: a 2 x 2 gradient blends its four colours.
  const QImage image = texture_->drawn_image().scaled(box.size().toSize().expandedTo({1, 1}),
                                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Clipping has to be set before the image is drawn, as the image fills the whole rectangle. Its
  // size is rounded to whole pixels but at least 1 x 1, so a box 0.4 wide still gets an image.
  painter->setClipPath(circle);
  painter->drawImage(box, image);
}

}  // namespace velquist
