#include "menu/home_page.h"

#include "menu/icon_glyphs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velquist {

QUrl HomePageModel::icon_source() const {
  static const QString relative = QStringLiteral("images/app_icon_512x512.png");
  const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath("resource/" + relative);
  if (QFileInfo::exists(installed)) return QUrl::fromLocalFile(installed);
  return QUrl::fromLocalFile(QDir(QStringLiteral(VELQUIST_RESOURCE_DIR)).filePath(relative));
}

void HomePageModel::show_view(const QString& key) { emit on_select_view(key); }

QString HomePageModel::glyph(const QString& name) const { return mdi_glyph(name); }

}  // namespace velquist
