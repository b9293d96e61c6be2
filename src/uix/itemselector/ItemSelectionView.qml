// One tile of an item selector: the title beside the preview image, on the dark background while off and
// the medium one while on. All tiles share the toggle group "item" (across every selector open at the
// time); a tile that is on turns off when pressed again. on_selected(selected) comes with every change.
import QtQuick
import QtQuick.Layouts
import Velquist

Item {
    id: tile

    property string title: ""
    property var image_source: null
    property var item_reference: null
    property bool checked: false
    readonly property string toggle_state: checked ? "down" : "normal"
    readonly property string group: "item"
    readonly property color selected_color: checked ? ColorScheme.mediumBackground : ColorScheme.darkBackground

    signal on_selected(bool selected)

    onCheckedChanged: {
        if (checked)
            ToggleGroups.turned_on(group, tile)
        on_selected(checked)
    }
    Component.onCompleted: ToggleGroups.join(group, tile)
    Component.onDestruction: ToggleGroups.leave(group, tile)

    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: tile.checked = !tile.checked
    }
    Rectangle {
        objectName: "tile_background"
        anchors.fill: parent
        color: tile.selected_color
    }
    RowLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(5)
        spacing: 0
        FieldLabel {
            objectName: "tile_title"
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: tile.title
        }
        Image {
            objectName: "tile_image"
            Layout.fillWidth: true
            Layout.fillHeight: true
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            source: tile.image_source ? tile.image_source : ""
        }
    }
    ButtonArea { behavior: button }
}
