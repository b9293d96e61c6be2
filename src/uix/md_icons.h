#pragma once
// Material Design Icons by name: MdIcons.glyph("plus-circle"). The map from names to code points comes
// with the icon font; a name it lacks gives the glyph of "blank", which shows nothing.
#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QObject>
#include <QString>

namespace velquist {

class MdIcons : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString family READ family CONSTANT)

 public:
  using QObject::QObject;
  static QString family();
  Q_INVOKABLE static QString glyph(const QString& name);
  // Whether the name is in the map.
  static bool has(const QString& name);
  // Reads "name": F0376 lines of the icon font's name list; returns how many names it holds.
  static int load_map(const QString& path);

 private:
  static const QHash<QString, char32_t>& map();
};

}  // namespace velquist
