/*
 * Loads font files into Qt's font database, then draws sample text offscreen so that later frames
 * find the fonts ready. register_fonts has to run first: warm_fonts walks the families it
 * recorded, and with none recorded it draws nothing yet still counts as done.
 */
#include "theme/fonts.h"

#include "util/log.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

namespace velquist {

namespace {

// The families register_fonts loaded.
QStringList& registered_families() {
  static QStringList families;
  return families;
}

}  // namespace

int register_fonts() {
  // -1 means not tried yet. It becomes 0 before the search, so a search that finds nothing is not
  // repeated either.
  static int loaded = -1;
  if (loaded >= 0) return loaded;
  loaded = 0;
  for (const auto& dir : font_dirs()) {
    QDir d(dir);
    if (!d.exists()) continue;
    for (const auto& f : d.entryList({"*.ttf", "*.otf"}, QDir::Files)) {
      if (const int id = QFontDatabase::addApplicationFont(d.filePath(f)); id >= 0) {
        ++loaded;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
          // Several files can belong to one family, which is listed once so that it is warmed
          // once.
          if (!registered_families().contains(family)) registered_families() << family;
        }
      } else {
        vlog::warning("Fonts: could not load {}", d.filePath(f).toStdString());
      }
    }
    // A folder whose files all fail to load leaves the count at 0, and the next folder is tried.
    if (loaded) {
      vlog::info("Fonts: {} fonts from {}", loaded, dir.toStdString());
      break;
    }
  }
  if (!loaded) vlog::warning("Fonts: no fonts found; run scripts/bootstrap");
  return loaded;
}

void warm_fonts() {
  static bool warmed = false;
  if (warmed) return;
  warmed = true;
  // Text as the screens show it: digits, units, both cases, and marks the icon fonts lack (their fallback
  // fonts are looked up too).
  const QString sample = QStringLiteral("0123456789 .,:-+/% \u00b0C km/h RPM Aa Zz");
  QImage canvas(256, 32, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::TextAntialiasing);
  for (const QString& family : registered_families()) {
    for (const QFont::Weight weight : {QFont::ExtraLight, QFont::Light, QFont::Normal, QFont::Bold}) {
      QFont font(family);
      font.setPixelSize(16);
      font.setWeight(weight);
      painter.setFont(font);
      painter.drawText(QPointF(0, 24), sample);
    }
  }
}

}  // namespace velquist
