// The handle of a fly-in panel: the part that stays visible when the panel is hidden; a release on it
// slides the panel in or out. Its widget is centred vertically.
import QtQuick
import Velquist

ClickAnchorLayout {
}
