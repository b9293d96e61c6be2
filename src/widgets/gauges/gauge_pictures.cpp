/*
 * Turns gauge artwork and font settings into something a gauge can draw with. Pictures travel as
 * base64 PNG text: a built-in one is read from the Qt resources into that form, and any such text
 * can then be decoded, shrunk to the space at hand and coloured. Failures come back as an empty
 * string, a null image or the fallback font, and the picture functions pass emptiness on.
 */
#include "widgets/gauges/gauge_pictures.h"

#include "util/log.h"
#include "util/resources.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>

#include <filesystem>
#include <map>

namespace velquist {

std::string builtin_gauge_picture_base64(const QString& file_name) {
  QFile file(QStringLiteral(":/qt/qml/Velquist/src/widgets/gauges/") + file_name);
  if (!file.open(QIODevice::ReadOnly)) {
    vlog::error("Gauges: the built-in picture {} is missing", file_name.toStdString());
    return {};
  }
  return file.readAll().toBase64().toStdString();
}

QImage fit_gauge_picture(const std::string& encoded_png, QSizeF target) {
  if (encoded_png.empty() || target.width() < 1 || target.height() < 1) return {};
  QImage picture;
  if (!picture.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(encoded_png)), "PNG")) {
    vlog::warning("Gauges: a look's picture is no PNG");
    return {};
  }
  // Only shrinks, so a small picture keeps its size: 400x200 for a 100x100 target becomes 100x50,
  // while 40x20 stays 40x20.
  if (picture.width() > target.width() || picture.height() > target.height())
    picture = picture.scaled(target.toSize().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage tint_picture(const QImage& picture, const Rgba& c) {
  if (picture.isNull()) return {};
  QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  // The opaque fill also colours the transparent pixels, which is why the original picture must be
  // applied again as a mask afterwards.
  p.fillRect(out.rect(), QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), 1.0f));
  // Keep the picture's shape, scaled by the colour's alpha.
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.setOpacity(std::clamp(c[3], 0.0, 1.0));
  p.drawImage(0, 0, picture);
  p.end();
  return out;
}

QString gauge_font_family(const QString& name_or_path, const char* owner, const QString& fallback) {
  if (name_or_path.isEmpty()) return fallback;
  const bool is_path = name_or_path.contains(QLatin1Char('/')) || name_or_path.contains(QLatin1Char('\\')) ||
                       name_or_path.endsWith(QStringLiteral(".ttf"), Qt::CaseInsensitive);
  // A plain family name is passed on without checking that it is installed.
  if (!is_path) return name_or_path;
  static std::map<QString, QString> loaded;
  // An empty entry records a font that failed before, so the file is not tried or logged again;
  // each call still gets its own fallback.
  if (auto it = loaded.find(name_or_path); it != loaded.end()) return it->second.isEmpty() ? fallback : it->second;
  std::filesystem::path path(name_or_path.toStdString());
  if (path.is_relative()) path = std::filesystem::path(resource_base()) / path;
  std::error_code ec;
  QString family;
  if (path.extension() == ".ttf" && std::filesystem::is_regular_file(path, ec)) {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (!families.isEmpty()) family = families.first();
  }
  if (family.isEmpty()) vlog::error("{}: cannot use the font {}; using {}", owner, name_or_path.toStdString(), fallback.toStdString());
  loaded[name_or_path] = family;
  return family.isEmpty() ? fallback : family;
}

}  // namespace velquist
