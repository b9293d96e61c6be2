#pragma once
// The icon-font characters of the icons the side menu and the home page show, by icon name.
#include <QString>

namespace velquist {

// The character of the named icon in the Material Design icon font; empty for an unknown name.
QString mdi_glyph(const QString& name);

}  // namespace velquist
