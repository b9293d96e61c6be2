#include "menu/icon_glyphs.h"

#include "uix/md_icons.h"

namespace velquist {

QString mdi_glyph(const QString& name) {
  // Taken from the icon font's own name map, so a glyph never drifts from the font that draws it.
  return MdIcons::has(name) ? MdIcons::glyph(name) : QString();
}

}  // namespace velquist
