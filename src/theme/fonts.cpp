#include "theme/fonts.h"

#include "util/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace velquist {

int register_fonts() {
  static int loaded = -1;
  if (loaded >= 0) return loaded;
  loaded = 0;
  QStringList dirs{QCoreApplication::applicationDirPath() + "/fonts", QStringLiteral(VELQUIST_FONTS_DIR)};
  for (const auto& dir : dirs) {
    QDir d(dir);
    if (!d.exists()) continue;
    for (const auto& f : d.entryList({"*.ttf", "*.otf"}, QDir::Files)) {
      if (QFontDatabase::addApplicationFont(d.filePath(f)) >= 0) {
        ++loaded;
      } else {
        vlog::warning("Fonts: could not load {}", d.filePath(f).toStdString());
      }
    }
    if (loaded) break;
  }
  if (!loaded) vlog::warning("Fonts: no fonts found; run scripts/bootstrap");
  return loaded;
}

}  // namespace velquist
