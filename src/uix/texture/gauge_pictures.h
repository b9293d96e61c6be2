#pragma once
// Pictures and fonts of the styled gauges (analog, linear): the looks carry PNG pictures as Base64 and
// name fonts by family, cached file or path. GUI thread.
#include "util/color.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <string>

namespace velquist {

// Pictures from configurations are decoded with an allocation limit: the settings store them at most
// 1280 x 720, so anything declaring far more is refused before a pixel is allocated.
inline constexpr int GAUGE_PICTURE_ALLOCATION_LIMIT_MB = 64;
enum class PictureError { None, Unreadable, TooLarge };
// The picture in data (any format Qt reads); null with the reason when it cannot be read or declares
// more pixels than the limit allows.
QImage decode_gauge_picture(const QByteArray& data, PictureError* error = nullptr);

// A built-in picture from the gauges' resources (e.g. "analog_default_needle.png") as Base64 text; empty
// when it is missing.
std::string builtin_gauge_picture_base64(const QString& file_name);
// The picture of a look (Base64 of a PNG) fitted within the target keeping its aspect ratio, only ever
// made smaller (smooth resampling). Null when empty, undecodable or the target is under 1 pixel.
QImage fit_gauge_picture(const std::string& encoded_png, QSizeF target);
// The picture multiplied by the colour (alpha included); the picture's own alpha shapes the result.
QImage tint_picture(const QImage& picture, const Rgba& color);
// The font family to draw with: a family name as is; a path to a TrueType file (absolute, or relative
// to the resource base folder) is loaded once and gives its family, but only when its canonical form lies
// under the resource base folder or the font cache (FontsManager). A path outside them, one that is no
// existing ".ttf" file, or a file Qt cannot load, gives the fallback, logged under the owner's name.
QString gauge_font_family(const QString& name_or_path, const char* owner, const QString& fallback);

}  // namespace velquist
