// Material's elevation effect as the software scene graph draws it (software_forms.h). The style's effect
// draws its item through a shader, which the software scene graph lacks: the item would be drawn nowhere.
// This one takes its place, with the same properties (the layer hands it the item's texture source as
// `source`): the item is drawn as it is, in its own place (no texture, nothing a frame late), over a plain
// shadow put just behind it.
import QtQuick

Item {
    id: effect

    property var source
    property int elevation: 0
    // The shadow runs past the item's sides (a bar as wide as the window): it has no corners to round.
    property bool fullWidth: false
    property bool fullHeight: false

    readonly property Item sourceItem: source ? source.sourceItem : null
    property Item shadow: null

    Component {
        id: shadow_form
        Item {
            id: shade
            required property Item target
            required property Item effect
            readonly property real corner: target.radius !== undefined ? target.radius : 0
            // How far the shadow falls below the item and spreads around it: a little more with each step
            // of elevation, as Material's shadows grow.
            readonly property real drop: Math.min(Math.ceil(effect.elevation / 2), 6)
            readonly property real spread: Math.min(Math.ceil(effect.elevation / 3), 8)
            // Just behind the item among its siblings.
            z: target.z - 0.001
            x: target.x
            y: target.y
            width: target.width
            height: target.height
            visible: target.visible && effect.elevation > 0
            opacity: target.opacity

            Rectangle {
                x: -shade.spread
                y: shade.drop - shade.spread
                width: shade.width + 2 * shade.spread
                height: shade.height + 2 * shade.spread
                radius: shade.effect.fullWidth || shade.effect.fullHeight ? 0 : shade.corner + shade.spread
                color: Qt.rgba(0, 0, 0, 0.14)
            }
            Rectangle {
                y: shade.drop
                width: shade.width
                height: shade.height
                radius: shade.corner
                color: Qt.rgba(0, 0, 0, 0.26)
            }
        }
    }

    Component.onCompleted: {
        if (!source || !sourceItem)
            return
        // The layer hid the item to draw it through the effect: it draws itself again.
        source.hideSource = false
        if (sourceItem.parent) {
            shadow = shadow_form.createObject(sourceItem.parent, { target: sourceItem, effect: effect })
            shadow.objectName = "software_elevation_shadow"
        }
    }
    Component.onDestruction: {
        if (shadow)
            shadow.destroy()
    }
}
