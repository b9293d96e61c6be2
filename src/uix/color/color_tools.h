#pragma once
// Colour helpers for QML: colours of the kit's pickers are RGBA lists of four numbers from 0 to 1.
#include "util/color.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class ColorTools : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // "#RRGGBB" or "#RRGGBBAA" (the '#' optional) as an RGBA list; an empty list for malformed text.
  Q_INVOKABLE static QVariantList rgba_from_hex(const QString& hex);
  static QVariantList to_list(const Rgba& color) { return {color[0], color[1], color[2], color[3]}; }
};

}  // namespace velquist
