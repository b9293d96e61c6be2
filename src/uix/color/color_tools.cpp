/*
 * Turns hex colour text into a QML list, with the parser's std::invalid_argument becoming an empty
 * list.
 */
#include "uix/color/color_tools.h"

#include <stdexcept>

namespace velquist {

QVariantList ColorTools::rgba_from_hex(const QString& hex) {
  try {
    return to_list(get_color_from_hex(hex.toStdString()));
  } catch (const std::invalid_argument&) {
    return {};
  }
}

}  // namespace velquist
