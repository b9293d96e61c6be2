#include "uix/texture/gauge_pictures.h"

#include "util/fonts_manager.h"
#include "util/log.h"
#include "util/resources.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

namespace velquist {

std::string builtin_gauge_picture_base64(const QString& file_name) {
  QFile file(QStringLiteral(":/qt/qml/Velquist/src/uix/texture/") + file_name);
  if (!file.open(QIODevice::ReadOnly)) {
    vlog::error("Gauges: the built-in picture {} is missing", file_name.toStdString());
    return {};
  }
  return file.readAll().toBase64().toStdString();
}

QImage decode_gauge_picture(const QByteArray& data, PictureError* error) {
  auto fail = [&](PictureError e) {
    if (error) *error = e;
    return QImage();
  };
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(GAUGE_PICTURE_ALLOCATION_LIMIT_MB);
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.isEmpty()) return fail(PictureError::Unreadable);
  const qint64 bytes = qint64(declared.width()) * qint64(declared.height()) * 4;
  if (bytes > qint64(GAUGE_PICTURE_ALLOCATION_LIMIT_MB) * 1024 * 1024) return fail(PictureError::TooLarge);
  QImage picture;
  if (!reader.read(&picture) || picture.isNull()) return fail(PictureError::Unreadable);
  if (error) *error = PictureError::None;
  return picture;
}

QImage fit_gauge_picture(const std::string& encoded_png, QSizeF target) {
  if (encoded_png.empty() || target.width() < 1 || target.height() < 1) return {};
  QImage picture = decode_gauge_picture(QByteArray::fromBase64(QByteArray::fromStdString(encoded_png)));
  if (picture.isNull()) {
    vlog::warning("Gauges: a look's picture is no readable picture within the size limit");
    return {};
  }
  if (picture.width() > target.width() || picture.height() > target.height())
    picture = picture.scaled(target.toSize().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage tint_picture(const QImage& picture, const Rgba& c) {
  if (picture.isNull()) return {};
  QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  p.fillRect(out.rect(), QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), 1.0f));
  // Keep the picture's shape, scaled by the colour's alpha.
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.setOpacity(std::clamp(c[3], 0.0, 1.0));
  p.drawImage(0, 0, picture);
  p.end();
  return out;
}

namespace {

// Far above any TrueType file a gauge uses.
constexpr qint64 kGaugeFontFileLimit = 32 * 1024 * 1024;

// Whether `path` lies inside `root` (both canonical).
bool font_path_under(const std::filesystem::path& path, const std::filesystem::path& root) {
  if (root.empty()) return false;
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return p != path.end();
}

// The folders a look's font file may come from: the resource base (shipped fonts) and the cache of the
// fonts that gauge configurations carry. Canonical; empty when missing.
std::vector<std::filesystem::path> font_roots() {
  std::vector<std::filesystem::path> roots;
  std::error_code ec;
  if (auto base = std::filesystem::canonical(resource_base(), ec); !ec) roots.push_back(base);
  if (FontsManager::settings()) {
    try {
      if (auto cache = std::filesystem::canonical(FontsManager::fonts_dir(), ec); !ec) roots.push_back(cache);
    } catch (const std::exception&) {
      // No data folder: only the shipped fonts.
    }
  }
  return roots;
}

}  // namespace

QString gauge_font_family(const QString& name_or_path, const char* owner, const QString& fallback) {
  if (name_or_path.isEmpty()) return fallback;
  const bool is_path = name_or_path.contains(QLatin1Char('/')) || name_or_path.contains(QLatin1Char('\\')) ||
                       name_or_path.endsWith(QStringLiteral(".ttf"), Qt::CaseInsensitive);
  if (!is_path) return name_or_path;
  static std::map<QString, QString> loaded;
  if (auto it = loaded.find(name_or_path); it != loaded.end()) return it->second.isEmpty() ? fallback : it->second;
  std::filesystem::path path(name_or_path.toStdString());
  if (path.is_relative()) path = std::filesystem::path(resource_base()) / path;
  std::error_code ec;
  QString family;
  // A look may come from a shared preset: its font is read only from the shipped fonts or the font
  // cache, whatever "..", links or an absolute path say.
  const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  const auto roots = font_roots();
  const bool inside = !ec && std::any_of(roots.begin(), roots.end(),
                                         [&](const std::filesystem::path& root) { return font_path_under(canonical, root); });
  if (inside && canonical.extension() == ".ttf" && std::filesystem::is_regular_file(canonical, ec)) {
    // Read once, here: the bytes checked are the bytes used, whatever the path names later.
    QFile file(QString::fromStdString(canonical.string()));
    const QByteArray bytes =
        file.size() <= kGaugeFontFileLimit && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const int id = bytes.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (!families.isEmpty()) family = families.first();
  }
  if (family.isEmpty()) {
    vlog::error("{}: cannot use the font {}{}; using {}", owner, name_or_path.toStdString(),
                inside ? "" : " (only fonts under the resource folder or the font cache are used)", fallback.toStdString());
  }
  loaded[name_or_path] = family;
  return family.isEmpty() ? fallback : family;
}

}  // namespace velquist
