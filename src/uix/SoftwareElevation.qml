// Material's elevation effect as the software scene graph draws it (software_forms.h): the item as it is,
// over a plain shadow in place of the blurred ones a shader draws. It takes the place of the style's own
// effect, so it has the same properties; the layer hands it the item as `source` and gives it the item's
// place and size.
import QtQuick

Item {
    id: effect

    property var source
    property int elevation: 0
    // The shadow runs past the item's sides (a bar as wide as the window): it has no corners to round.
    property bool fullWidth: false
    property bool fullHeight: false

    readonly property Item sourceItem: source ? source.sourceItem : null
    readonly property real corner: sourceItem && sourceItem.radius !== undefined ? sourceItem.radius : 0
    // How far the shadow falls below the item and spreads around it: a little more with each step of
    // elevation, as Material's shadows grow.
    readonly property real drop: Math.min(Math.ceil(elevation / 2), 6)
    readonly property real spread: Math.min(Math.ceil(elevation / 3), 8)

    Rectangle {
        objectName: "software_elevation_penumbra"
        visible: effect.elevation > 0
        x: -effect.spread
        y: effect.drop - effect.spread
        width: effect.width + 2 * effect.spread
        height: effect.height + 2 * effect.spread
        radius: effect.fullWidth || effect.fullHeight ? 0 : effect.corner + effect.spread
        color: Qt.rgba(0, 0, 0, 0.14)
    }
    Rectangle {
        objectName: "software_elevation_umbra"
        visible: effect.elevation > 0
        y: effect.drop
        width: effect.width
        height: effect.height
        radius: effect.corner
        color: Qt.rgba(0, 0, 0, 0.26)
    }
    ShaderEffectSource {
        anchors.fill: parent
        sourceItem: effect.sourceItem
    }
}
