// The build tree's font folder is a compile definition of this file alone, so the fonts' own code still
// compiles in its library's unity batch.
#include "theme/fonts.h"

#include "util/resources.h"

#include <QCoreApplication>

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

}  // namespace velquist
