/*
 * Keeps a second set of UI colours as hex text and serves it in two forms. The static get_
 * functions parse a constant into an RGBA list for C++, and the qml_ getters wrap the same lists
 * with to_qcolor for the properties. On top of the fixed colours, text_on picks one of the two
 * primary text colours for a given fill, with contrast_ratio as its measure. No state is kept, so
 * the static functions can be called without an instance.
 */
#pragma once
// Named colours of the UI that do not come from the Material theme. C++ reads them as RGBA lists;
// QML reads them as colours from the ColorScheme singleton.
#include "util/color.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velquist {

// QML creates its own instance of this singleton. The properties are CONSTANT, so bindings read
// them without waiting for a change signal. Their camelCase names are what QML uses and differ
// from the C++ getters' names, so a rename has to be followed through by hand.
class ColorScheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor alert READ qml_alert CONSTANT)
  Q_PROPERTY(QColor error READ qml_error CONSTANT)
  Q_PROPERTY(QColor errorBackground READ qml_errorBackground CONSTANT)
  Q_PROPERTY(QColor normalBackground READ qml_normalBackground CONSTANT)
  Q_PROPERTY(QColor happy READ qml_happy CONSTANT)
  Q_PROPERTY(QColor primary READ qml_primary CONSTANT)
  Q_PROPERTY(QColor lightPrimary READ qml_lightPrimary CONSTANT)
  Q_PROPERTY(QColor accent READ qml_accent CONSTANT)
  Q_PROPERTY(QColor darkPrimaryText READ qml_darkPrimaryText CONSTANT)
  Q_PROPERTY(QColor lightPrimaryText READ qml_lightPrimaryText CONSTANT)
  Q_PROPERTY(QColor secondaryText READ qml_secondaryText CONSTANT)
  Q_PROPERTY(QColor darkBackground READ qml_darkBackground CONSTANT)
  Q_PROPERTY(QColor mediumBackground READ qml_mediumBackground CONSTANT)
  Q_PROPERTY(QColor darkBackgroundTranslucent READ qml_darkBackgroundTranslucent CONSTANT)
  Q_PROPERTY(QColor widgetBackgroundTranslucent READ qml_widgetBackgroundTranslucent CONSTANT)
  Q_PROPERTY(QColor background READ qml_background CONSTANT)
  Q_PROPERTY(QColor shadow READ qml_shadow CONSTANT)

 public:
  using QObject::QObject;

  // Hex digits in the order red, green, blue, without a leading #; FFCC00 is red 255, green 204,
  // blue 0.
  static constexpr const char* ALERT = "FFCC00";
  static constexpr const char* ERROR = "E00000";
  static constexpr const char* ERROR_BACKGROUND = "FF7F7F";
  static constexpr const char* NORMAL_BACKGROUND = "FFFFFF";
  static constexpr const char* HAPPY = "00E000";
  // Not the theme's primary: AppTheme::PRIMARY_COLOR is a different colour, so the two are not
  // interchangeable.
  static constexpr const char* PRIMARY = "F44336";
  static constexpr const char* LIGHT_PRIMARY = "FFCDD2";
  // The same value as AppTheme::ACCENT_COLOR but a separate copy; a change to one does not reach
  // the other.
  static constexpr const char* ACCENT = "00BCD4";
  // This and LIGHT_PRIMARY_TEXT are the two candidates of text_on. Bringing them closer together
  // in luminance leaves some fills without a readable choice.
  static constexpr const char* DARK_PRIMARY_TEXT = "313131";
  static constexpr const char* LIGHT_PRIMARY_TEXT = "FFFFFF";
  static constexpr const char* SECONDARY_TEXT = "727272";
  static constexpr const char* DARK_BACKGROUND = "202020";
  static constexpr const char* MEDIUM_BACKGROUND = "303030";
  // Eight digits carry the alpha last, unlike Qt's own #AARRGGBB text: 7F is 127/255, about half
  // opaque. Handing this string straight to QColor would mix up the channels.
  static constexpr const char* DARK_BACKGROUND_TRANSLUCENT = "1A1A1A7F";
  static constexpr const char* WIDGET_BACKGROUND_TRANSLUCENT = "0D0D0D7F";
  static constexpr const char* BACKGROUND = "000000";
  // White at alpha 0D, 13/255 or about 5 per cent, so it lightens what lies under it slightly.
  static constexpr const char* SHADOW = "FFFFFF0D";

  // The getters parse their constant at each call and hold nothing between calls.
  static Rgba get_alert() { return get_color_from_hex(ALERT); }
  static Rgba get_error() { return get_color_from_hex(ERROR); }
  static Rgba get_error_background() { return get_color_from_hex(ERROR_BACKGROUND); }
  static Rgba get_normal_background() { return get_color_from_hex(NORMAL_BACKGROUND); }
  static Rgba get_happy() { return get_color_from_hex(HAPPY); }
  static Rgba get_primary() { return get_color_from_hex(PRIMARY); }
  static Rgba get_light_primary() { return get_color_from_hex(LIGHT_PRIMARY); }
  static Rgba get_accent() { return get_color_from_hex(ACCENT); }
  static Rgba get_dark_primary_text() { return get_color_from_hex(DARK_PRIMARY_TEXT); }
  static Rgba get_light_primary_text() { return get_color_from_hex(LIGHT_PRIMARY_TEXT); }
  static Rgba get_secondary_text() { return get_color_from_hex(SECONDARY_TEXT); }
  static Rgba get_dark_background() { return get_color_from_hex(DARK_BACKGROUND); }
  static Rgba get_medium_background() { return get_color_from_hex(MEDIUM_BACKGROUND); }
  static Rgba get_dark_background_translucent() { return get_color_from_hex(DARK_BACKGROUND_TRANSLUCENT); }
  // The word order differs from the constant and from the QML property,
  // widgetBackgroundTranslucent.
  static Rgba get_widget_translucent_background() { return get_color_from_hex(WIDGET_BACKGROUND_TRANSLUCENT); }
  static Rgba get_background() { return get_color_from_hex(BACKGROUND); }
  static Rgba get_shadow() { return get_color_from_hex(SHADOW); }

  // The scheme's text colour that reads on a fill: of dark primary text and light primary text, the one
  // with the higher contrast ratio. A translucent fill is taken as laid over the theme's dark background.
  Q_INVOKABLE static QColor text_on(const QColor& fill);
  // The contrast ratio of two opaque colours, from 1 (none) to 21 (black on white).
  static double contrast_ratio(const QColor& a, const QColor& b);

  // The colour as a QColor (for QML and painting).
  static QColor to_qcolor(const Rgba& c) { return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3])); }

  // Each property getter goes through the matching get_ function, so QML and C++ cannot drift
  // apart on a colour.
  QColor qml_alert() const { return to_qcolor(get_alert()); }
  QColor qml_error() const { return to_qcolor(get_error()); }
  QColor qml_errorBackground() const { return to_qcolor(get_error_background()); }
  QColor qml_normalBackground() const { return to_qcolor(get_normal_background()); }
  QColor qml_happy() const { return to_qcolor(get_happy()); }
  QColor qml_primary() const { return to_qcolor(get_primary()); }
  QColor qml_lightPrimary() const { return to_qcolor(get_light_primary()); }
  QColor qml_accent() const { return to_qcolor(get_accent()); }
  QColor qml_darkPrimaryText() const { return to_qcolor(get_dark_primary_text()); }
  QColor qml_lightPrimaryText() const { return to_qcolor(get_light_primary_text()); }
  QColor qml_secondaryText() const { return to_qcolor(get_secondary_text()); }
  QColor qml_darkBackground() const { return to_qcolor(get_dark_background()); }
  QColor qml_mediumBackground() const { return to_qcolor(get_medium_background()); }
  QColor qml_darkBackgroundTranslucent() const { return to_qcolor(get_dark_background_translucent()); }
  QColor qml_widgetBackgroundTranslucent() const { return to_qcolor(get_widget_translucent_background()); }
  QColor qml_background() const { return to_qcolor(get_background()); }
  QColor qml_shadow() const { return to_qcolor(get_shadow()); }
};

}  // namespace velquist
