#pragma once
// The theme colours that the kit's widgets read by name: the application's Material palette (primary
// BlueGray with its light 200 and dark 900 shades, accent Cyan) and the list item colours.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>

namespace velquist {

class KitTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor primary_color READ primary_color CONSTANT)
  Q_PROPERTY(QColor primary_light READ primary_light CONSTANT)
  Q_PROPERTY(QColor primary_dark READ primary_dark CONSTANT)
  Q_PROPERTY(QColor accent_color READ accent_color CONSTANT)
  Q_PROPERTY(QColor accent_dark READ accent_dark CONSTANT)
  Q_PROPERTY(QColor icon_color READ icon_color CONSTANT)
  Q_PROPERTY(QColor text_color READ text_color CONSTANT)
  Q_PROPERTY(QColor items_bg_color READ items_bg_color CONSTANT)
  Q_PROPERTY(QColor items_bg_hover_color READ items_bg_hover_color CONSTANT)
  Q_PROPERTY(QColor background_color READ background_color CONSTANT)
  Q_PROPERTY(QColor background_light READ background_light CONSTANT)

 public:
  using QObject::QObject;
  static QColor primary_color() { return QColor(0x60, 0x7D, 0x8B); }  // BlueGray 500
  static QColor primary_light() { return QColor(0xB0, 0xBE, 0xC5); }  // BlueGray 200
  static QColor primary_dark() { return QColor(0x26, 0x32, 0x38); }   // BlueGray 900
  static QColor accent_color() { return QColor(0x00, 0xBC, 0xD4); }   // Cyan 500
  static QColor accent_dark() { return QColor(0x00, 0x97, 0xA7); }    // Cyan 700
  static QColor icon_color() { return QColor(0xFF, 0xFF, 0xFF); }
  static QColor text_color() { return QColor(0xFF, 0xFF, 0xFF); }
  static QColor items_bg_color() { return QColor(0x28, 0x28, 0x28); }
  // The item colour brightened by 30 %.
  static QColor items_bg_hover_color() { return QColor(0x34, 0x34, 0x34); }
  static QColor background_color() { return QColor(0x15, 0x15, 0x15); }
  // The Material dark theme's light background (panels over a screen).
  static QColor background_light() { return QColor(0x42, 0x42, 0x42); }
};

}  // namespace velquist
