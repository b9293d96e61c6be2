/*
 * Keeps no state of its own: each call builds a file URL, forwards a view key unchanged or looks
 * up a glyph.
 */
#include "menu/home_page.h"

#include "menu/icon_glyphs.h"
#include "util/resources.h"

namespace velquist {

QUrl HomePageModel::icon_source() const {
  return QUrl::fromLocalFile(QString::fromStdString(resource_path("images/app_icon_512x512.png").string()));
}

void HomePageModel::show_view(const QString& key) { emit on_select_view(key); }

QString HomePageModel::glyph(const QString& name) const { return mdi_glyph(name); }

}  // namespace velquist
