#pragma once
#include <QString>
#include <QStringList>

namespace velquist {

// Font family names used across the UI.
inline const QString kFontRoboto = QStringLiteral("Roboto");
inline const QString kFontAwesome = QStringLiteral("Font Awesome 5 Free");
inline const QString kFontMdi = QStringLiteral("Material Design Icons");
// The icon font that labels select to show icons by their code points (U+F01D9 the vertical dots of a
// menu button, U+F0142 a right chevron): the Material Design Icons font, registered with the others.
inline const QString& default_icon_font = kFontMdi;

// Where the fonts are looked for, in order: fonts/ among the program's files (beside it, or installed
// under ../share/velquist), beside the program, then the build tree's (for programs elsewhere: the tests).
QStringList font_dirs();
// Registers the text and icon fonts once, from the first of font_dirs that has any, and logs which.
// Returns how many font files were loaded.
int register_fonts();

// Loads each registered family in its weights and draws a line of it offscreen, so that the font files,
// their fallbacks from the system's font configuration and their glyphs are ready before the first frame
// that shows them. Once; the application calls it in idle time after start-up.
void warm_fonts();

}  // namespace velquist
