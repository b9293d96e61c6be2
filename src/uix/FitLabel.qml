import QtQuick
import QtQuick.Controls
import Velquist

// A one-line label for a place of fixed size: a text too long or too tall shrinks (down to `minimum_size`;
// the height counts only where one is set), and only then is cut short with an ellipsis; the whole text
// then shows in a tip while the pointer rests on it or a finger holds it.
Label {
    id: root
    // The smallest size, in the unit the font is given in (pixels or points).
    property real minimum_size: Math.max(1, Math.round((font.pixelSize > 0 ? font.pixelSize : font.pointSize) * 0.6))
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    fontSizeMode: Text.Fit
    minimumPixelSize: minimum_size
    minimumPointSize: minimum_size
    verticalAlignment: Text.AlignVCenter

    HoverHandler { id: hover; enabled: root.truncated }
    TapHandler {
        id: hold
        enabled: root.truncated
        acceptedButtons: Qt.NoButton
        gesturePolicy: TapHandler.DragThreshold
    }
    ToolTip.visible: root.truncated && (hover.hovered || hold.pressed)
    ToolTip.text: root.text
    ToolTip.delay: 500
}
