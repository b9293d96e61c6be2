#pragma once
// The texture picker's model: the sixteen textures a gauge background is picked from (white, five white
// patterns, ten random gradients), a random preview for the time before a pick, the picked texture and its
// export as a gauge background texture (gauge_texture.h). TextureSelector.qml draws it. GUI thread only.
#include "uix/texture/gauge_texture.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <random>
#include <vector>

namespace velquist {

// A square texture of side x side RGBA texels written from a pixel list. Drawn, its first texel row is
// the bottom row. Shared by the picker's menu and preview; never changed once made.
class PixelTexture : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the texture picker")
  Q_PROPERTY(int side READ side CONSTANT)

 public:
  // Throws std::invalid_argument for a malformed pixel list.
  explicit PixelTexture(const QStringList& pixels, QObject* parent = nullptr)
      : QObject(parent), texels_(texels_from_pixel_list(pixels)) {}
  int side() const { return texels_.width(); }
  // Row 0 is the first texel row.
  const QImage& texels() const { return texels_; }
  // As drawn: the first texel row at the bottom.
  QImage drawn_image() const { return texels_.mirrored(false, true); }

 private:
  QImage texels_;
};

namespace texture_picker {
// The five white patterns (glow, vignette, vertical band, horizontal band, cross) as pixel lists.
std::vector<QStringList> white_patterns();
// Four texels with red, green and blue drawn uniformly from 0 to 255 each, alpha ff, lower case.
QStringList random_gradient(std::mt19937& random);
// The sixteen pixel lists of the picker in order: white, the five patterns, ten random gradients.
std::vector<QStringList> texture_list(std::mt19937& random);
}  // namespace texture_picker

class TextureSelectorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList textures READ textures CONSTANT)
  Q_PROPERTY(PixelTexture* preview_texture READ preview_texture CONSTANT)
  // Every assignment is announced, also when the same texture is assigned again.
  Q_PROPERTY(PixelTexture* selected_texture READ selected_texture WRITE set_selected_texture NOTIFY
                 selected_textureChanged)

 public:
  static constexpr int RANDOM_TEXTURE_COUNT = 10;

  explicit TextureSelectorModel(QObject* parent = nullptr);

  QVariantList textures() const;
  const std::vector<PixelTexture*>& texture_list() const { return textures_; }
  PixelTexture* preview_texture() const { return preview_; }
  PixelTexture* selected_texture() const { return selected_; }
  void set_selected_texture(PixelTexture* texture);

  // The gauge background texture of the picked texture; empty while none is picked. The picked texture
  // and the preview stay as they are.
  QByteArray encoded_texture() const;
  Q_INVOKABLE QString _get_encoded_texture() const { return QString::fromLatin1(encoded_texture()); }

 signals:
  void selected_textureChanged();

 private:
  std::vector<PixelTexture*> textures_;
  PixelTexture* preview_ = nullptr;
  QPointer<PixelTexture> selected_;
};

// A smooth circle filled with a texture, stretched over the circle with linear filtering; white without one.
class TextureCircle : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PixelTexture* texture READ texture WRITE set_texture NOTIFY textureChanged)

 public:
  explicit TextureCircle(QQuickItem* parent = nullptr);
  PixelTexture* texture() const { return texture_; }
  void set_texture(PixelTexture* texture);
  void paint(QPainter* painter) override;

 signals:
  void textureChanged();

 private:
  QPointer<PixelTexture> texture_;
};

}  // namespace velquist
