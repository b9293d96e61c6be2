#pragma once
// The gauge background texture: the Base64 text (standard alphabet, "=" padding, no line breaks) of one
// 8-bit RGBA PNG whose pixel rows, from the top, are the texture's texel rows from the first written row.
// The texture picker writes it; gauges store it in their configuration and draw it.
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace velquist {

// Textures come from outside too (presets, shared gauge looks): larger ones are refused unread.
inline constexpr int kMaxGaugeTextureSide = 1024;
inline constexpr qsizetype kMaxGaugeTextureBase64 = 8 * 1024 * 1024;

// Texel data from a pixel list: side x side texels (side: the integer part of the list length's square
// root), RGBA8888, row 0 the first texel row. Each entry is eight hexadecimal digits, red, green, blue and
// alpha; the list is taken in reverse order and written texel after texel. Throws std::invalid_argument
// for an entry that is not eight hexadecimal digits or an empty list.
QImage texels_from_pixel_list(const QStringList& pixels);

// The Base64 PNG of texel data (row 0 at the top of the PNG).
QByteArray encode_gauge_texture(const QImage& texels);

// The image of a stored texture, RGBA8888, or a null image (and a warning in the log) when the text is
// not Base64 of a PNG, or the image is larger than kMaxGaugeTextureSide on a side, or the text longer
// than kMaxGaugeTextureBase64.
QImage decode_gauge_texture(QByteArrayView base64);

}  // namespace velquist
