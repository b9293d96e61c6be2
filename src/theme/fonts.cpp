#include "theme/fonts.h"

#include "util/log.h"
#include "util/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace velquist {

QStringList font_dirs() {
  // The program's files (beside it, or installed under ../share/velquist), then the build tree's, for
  // programs that do not sit beside them (the tests).
  QStringList dirs{QString::fromStdString(resource_base()) + "/fonts"};
  const QString beside = QCoreApplication::applicationDirPath() + "/fonts";
  if (!dirs.contains(beside)) dirs << beside;
  dirs << QStringLiteral(VELQUIST_FONTS_DIR);
  return dirs;
}

int register_fonts() {
  static int loaded = -1;
  if (loaded >= 0) return loaded;
  loaded = 0;
  for (const auto& dir : font_dirs()) {
    QDir d(dir);
    if (!d.exists()) continue;
    for (const auto& f : d.entryList({"*.ttf", "*.otf"}, QDir::Files)) {
      if (QFontDatabase::addApplicationFont(d.filePath(f)) >= 0) {
        ++loaded;
      } else {
        vlog::warning("Fonts: could not load {}", d.filePath(f).toStdString());
      }
    }
    if (loaded) {
      vlog::info("Fonts: {} fonts from {}", loaded, dir.toStdString());
      break;
    }
  }
  if (!loaded) vlog::warning("Fonts: no fonts found; run scripts/bootstrap");
  return loaded;
}

}  // namespace velquist
