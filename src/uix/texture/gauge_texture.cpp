/*
 * Converts a gauge texture between a list of hexadecimal pixel strings, an RGBA8888 image and
 * Base64 PNG text. The list conversion throws on malformed input, while encoding and decoding log
 * the problem and return an empty result, which callers have to check for. Decoding tests the text
 * length, the Base64, then the size in the PNG header, so oversized input is refused before its
 * pixels are decoded. Image row 0 stays the top PNG row in both directions.
 */
#include "uix/texture/gauge_texture.h"

#include "util/log.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

namespace velquist {

namespace {
int hex_value(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}
}  // namespace

QImage texels_from_pixel_list(const QStringList& pixels) {
  // Rounded down: 4 entries give side 2 and 100 give 10. With 5 entries the side is still 2, and
  // the loop reads indices 4 to 1, so the first entry is left out unchecked.
  const int side = static_cast<int>(std::sqrt(static_cast<double>(pixels.size())));
  if (side <= 0) throw std::invalid_argument("empty pixel list");
  QImage image(side, side, QImage::Format_RGBA8888);
  // The reversed list, texel after texel from the first row.
  const qsizetype n = pixels.size();
  for (int t = 0; t < side * side; ++t) {
    const QString& entry = pixels[n - 1 - t];
    if (entry.size() != 8) throw std::invalid_argument("bad texel: " + entry.toStdString());
    uchar* px = image.scanLine(t / side) + 4 * (t % side);
    for (int b = 0; b < 4; ++b) {
      // Digits 2b and 2b + 1 form byte b: in "ffffff40", b = 3 reads 4 and 0, giving 4 * 16 + 0 =
      // 64 as alpha.
      const int hi = hex_value(entry[2 * b]), lo = hex_value(entry[2 * b + 1]);
      if (hi < 0 || lo < 0) throw std::invalid_argument("bad texel: " + entry.toStdString());
      px[b] = static_cast<uchar>(hi * 16 + lo);
    }
  }
  return image;
}

QByteArray encode_gauge_texture(const QImage& texels) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // RGBA8888 (not premultiplied) keeps colour type 6 and the exact bytes of translucent texels.
  if (!writer.write(texels.convertToFormat(QImage::Format_RGBA8888))) {
    vlog::error("Texture: cannot encode the texture: {}", writer.errorString().toStdString());
    return {};
  }
  return png.toBase64();
}

QImage decode_gauge_texture(QByteArrayView base64) {
  if (base64.size() > kMaxGaugeTextureBase64) {
    vlog::warning("Texture: background image refused: {} bytes of text", base64.size());
    return {};
  }
  // The abort option makes a foreign character fail the decoding; by default Qt skips such
  // characters and would return bytes anyway.
  auto decoded = QByteArray::fromBase64Encoding(base64.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    vlog::warning("Texture: background image is not Base64");
    return {};
  }
  QByteArray png = *decoded;
  QBuffer buffer(&png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  // The size from the header, before any pixel is decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    vlog::warning("Texture: background image is not a PNG: {}", reader.errorString().toStdString());
    return {};
  }
  if (size.width() > kMaxGaugeTextureSide || size.height() > kMaxGaugeTextureSide) {
    vlog::warning("Texture: background image refused: {} x {} pixels", size.width(), size.height());
    return {};
  }
  QImage image = reader.read();
  if (image.isNull()) {
    vlog::warning("Texture: background image cannot be read: {}", reader.errorString().toStdString());
    return {};
  }
  return image.convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace velquist
