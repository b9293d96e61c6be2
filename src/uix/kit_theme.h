/*
 * Hands the theme's colours to QML as read-only properties. Each getter asks AppTheme for one
 * colour and converts it with to_qcolor, so no colour is stored here and a new one needs both a
 * getter and a property line.
 */
#pragma once
// The theme colours that the kit's widgets read by name: the application's Material palette (primary
// BlueGray with its light 200 and dark 900 shades, accent Cyan) and the list item colours, as the
// application theme (theme/app_theme.h) defines them.
#include "theme/app_theme.h"

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>

namespace velquist {

// The properties are CONSTANT and have no change signal: a QML binding that has read a colour is
// not told when AppTheme would return another one.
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
  // Static, so C++ code can read the same colours without an instance of the singleton.
  static QColor primary_color() { return AppTheme::to_qcolor(AppTheme::primary_color()); }
  static QColor primary_light() { return AppTheme::to_qcolor(AppTheme::primary_light_color()); }
  static QColor primary_dark() { return AppTheme::to_qcolor(AppTheme::primary_dark_color()); }
  static QColor accent_color() { return AppTheme::to_qcolor(AppTheme::accent_color()); }
  static QColor accent_dark() { return AppTheme::to_qcolor(AppTheme::accent_dark_color()); }
  // Icons take the text colour, so a change of AppTheme's text colour changes both.
  static QColor icon_color() { return AppTheme::to_qcolor(AppTheme::text_color()); }
  static QColor text_color() { return AppTheme::to_qcolor(AppTheme::text_color()); }
  // The item and background colours come from AppTheme's default_ getters, except
  // background_light, which has its own.
  static QColor items_bg_color() { return AppTheme::to_qcolor(AppTheme::default_items_bg_color()); }
  static QColor items_bg_hover_color() { return AppTheme::to_qcolor(AppTheme::default_items_bg_hover_color()); }
  static QColor background_color() { return AppTheme::to_qcolor(AppTheme::default_background_color()); }
  static QColor background_light() { return AppTheme::to_qcolor(AppTheme::background_light_color()); }
};

}  // namespace velquist
