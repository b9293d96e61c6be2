/*
 * Holds the theme's palette names and colours as text and turns the colours into values on
 * request. C++ gets an RGBA list from a static getter; a QML read goes through a property to a
 * qml_ getter, which passes that same list to to_qcolor, so both sides start from one constant.
 * The values are fixed at compile time, which is why the properties are CONSTANT and have no
 * change signals. The kit's shades, from PRIMARY_COLOR to BACKGROUND_LIGHT_COLOR, have no property
 * and are read from C++.
 */
#pragma once
// The application theme: Material Dark with a BlueGray primary (dark hue 900) and a Cyan accent, and the
// named colours that widgets of every screen read (QML singleton AppTheme; C++ as RGBA lists).
#include "util/color.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velquist {

// The QML engine makes its own instance through the inherited constructor, while C++ needs none
// because the colour getters are static. QML binds to the property names, so renaming one means
// changing the QML that reads it too.
class AppTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString theme_style READ theme_style CONSTANT)
  Q_PROPERTY(QString primary_palette READ primary_palette CONSTANT)
  Q_PROPERTY(QString accent_palette READ accent_palette CONSTANT)
  Q_PROPERTY(QString primary_dark_hue READ primary_dark_hue CONSTANT)
  Q_PROPERTY(QColor default_accent_color READ qml_default_accent_color CONSTANT)
  Q_PROPERTY(QColor default_background_color READ qml_default_background_color CONSTANT)
  Q_PROPERTY(QColor default_foreground_color READ qml_default_foreground_color CONSTANT)
  Q_PROPERTY(QColor secondary_foreground_color READ qml_secondary_foreground_color CONSTANT)
  Q_PROPERTY(QColor default_items_bg_color READ qml_default_items_bg_color CONSTANT)
  Q_PROPERTY(QColor default_items_bg_hover_color READ qml_default_items_bg_hover_color CONSTANT)
  Q_PROPERTY(QColor default_items_icon_color READ qml_default_items_icon_color CONSTANT)

 public:
  using QObject::QObject;

  // These four are only names. The hex shades further down are written out by hand, so a change of
  // palette or dark hue has to be made in both places.
  static constexpr const char* STYLE = "Dark";
  static constexpr const char* PRIMARY_PALETTE = "BlueGray";
  static constexpr const char* ACCENT_PALETTE = "Cyan";
  static constexpr const char* PRIMARY_DARK_HUE = "900";
  // Six hex digits, red first and without a leading #: 28446c is red 40, green 68, blue 108.
  static constexpr const char* DEFAULT_ACCENT_COLOR = "28446c";
  static constexpr const char* DEFAULT_BACKGROUND_COLOR = "151515";
  static constexpr const char* DEFAULT_FOREGROUND_COLOR = "dedede";
  static constexpr const char* SECONDARY_FOREGROUND_COLOR = "b3b3b3";
  static constexpr const char* DEFAULT_ITEMS_BG_COLOR = "282828";
  static constexpr const char* DEFAULT_ITEMS_ICON_COLOR = "606060";
  static constexpr double ITEMS_HOVER_BRIGHTEN = 30;  // per cent
  // The shades of the Material palettes above that the kit's widgets paint with (KitTheme): the primary at
  // 500, its light hue 200 and its dark hue (PRIMARY_DARK_HUE), the accent at 500 and its dark hue 700.
  static constexpr const char* PRIMARY_COLOR = "607D8B";
  static constexpr const char* PRIMARY_LIGHT_COLOR = "B0BEC5";
  static constexpr const char* PRIMARY_DARK_COLOR = "263238";
  static constexpr const char* ACCENT_COLOR = "00BCD4";
  static constexpr const char* ACCENT_DARK_COLOR = "0097A7";
  // Material Dark's text and icons on the primary, and its raised background (panels over a screen).
  static constexpr const char* TEXT_COLOR = "FFFFFF";
  static constexpr const char* BACKGROUND_LIGHT_COLOR = "424242";

  // Each call hands the text to get_color_from_hex again; this class keeps no parsed copy.
  static Rgba default_accent_color() { return get_color_from_hex(DEFAULT_ACCENT_COLOR); }
  static Rgba default_background_color() { return get_color_from_hex(DEFAULT_BACKGROUND_COLOR); }
  static Rgba default_foreground_color() { return get_color_from_hex(DEFAULT_FOREGROUND_COLOR); }
  static Rgba secondary_foreground_color() { return get_color_from_hex(SECONDARY_FOREGROUND_COLOR); }
  static Rgba default_items_bg_color() { return get_color_from_hex(DEFAULT_ITEMS_BG_COLOR); }
  // Derived from the item background, so a change to DEFAULT_ITEMS_BG_COLOR moves the hover shade
  // with it.
  static Rgba default_items_bg_hover_color() {
    return adjust_brightness(default_items_bg_color(), ITEMS_HOVER_BRIGHTEN);
  }
  static Rgba default_items_icon_color() { return get_color_from_hex(DEFAULT_ITEMS_ICON_COLOR); }
  static Rgba primary_color() { return get_color_from_hex(PRIMARY_COLOR); }
  static Rgba primary_light_color() { return get_color_from_hex(PRIMARY_LIGHT_COLOR); }
  static Rgba primary_dark_color() { return get_color_from_hex(PRIMARY_DARK_COLOR); }
  static Rgba accent_color() { return get_color_from_hex(ACCENT_COLOR); }
  static Rgba accent_dark_color() { return get_color_from_hex(ACCENT_DARK_COLOR); }
  static Rgba text_color() { return get_color_from_hex(TEXT_COLOR); }
  static Rgba background_light_color() { return get_color_from_hex(BACKGROUND_LIGHT_COLOR); }

  // Static, so that ColorScheme::text_on can convert the theme's background without a theme
  // object.
  static QColor to_qcolor(const Rgba& c);

  QString theme_style() const { return STYLE; }
  QString primary_palette() const { return PRIMARY_PALETTE; }
  QString accent_palette() const { return ACCENT_PALETTE; }
  QString primary_dark_hue() const { return PRIMARY_DARK_HUE; }
  // The qml_ prefix is needed: a member function cannot share its name and parameters with a
  // static one and differ only in its return type.
  QColor qml_default_accent_color() const { return to_qcolor(default_accent_color()); }
  QColor qml_default_background_color() const { return to_qcolor(default_background_color()); }
  QColor qml_default_foreground_color() const { return to_qcolor(default_foreground_color()); }
  QColor qml_secondary_foreground_color() const { return to_qcolor(secondary_foreground_color()); }
  QColor qml_default_items_bg_color() const { return to_qcolor(default_items_bg_color()); }
  QColor qml_default_items_bg_hover_color() const { return to_qcolor(default_items_bg_hover_color()); }
  QColor qml_default_items_icon_color() const { return to_qcolor(default_items_icon_color()); }
};

}  // namespace velquist
