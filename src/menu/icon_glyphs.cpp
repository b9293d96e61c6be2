#include "menu/icon_glyphs.h"

#include <QHash>

namespace velquist {

QString mdi_glyph(const QString& name) {
  static const QHash<QString, char32_t> code_points{
      {"gauge", 0xF029A},       {"chart-line", 0xF012A}, {"cogs", 0xF08D6},
      {"information", 0xF02FC}, {"location-exit", 0xF0FC5}, {"menu", 0xF035C},
  };
  auto it = code_points.find(name);
  if (it == code_points.end()) return {};
  const char32_t cp = it.value();
  return QString::fromUcs4(&cp, 1);
}

}  // namespace velquist
