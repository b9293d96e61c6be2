// The side menu: slides in from the left over the screen area, with a darkened backdrop. It switches
// nothing itself; on_nav_drawer_item carries the chosen view key to the application.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: drawer

    readonly property NavigationDrawerController controller: ctl
    // The owner sets the full size; the drawer is 0 wide while closed so that it neither draws nor takes touches.
    property real fullWidth: parent ? parent.width : 0

    signal on_nav_drawer_item(string value)

    function open() { ctl.open(); }
    function close() { ctl.close(); }

    width: ctl.state === "close" ? 0 : fullWidth
    clip: true

    NavigationDrawerController {
        id: ctl
        onOn_nav_drawer_item: value => drawer.on_nav_drawer_item(value)
    }

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: "black"
        opacity: Math.max(0, 0.75 + ctl.x_anim_progress)
    }

    // While open, a touch outside the panel closes the drawer and goes no further. Touches on the panel's
    // background go on to the screen below.
    MouseArea {
        anchors.fill: parent
        enabled: ctl.state === "open"
        onPressed: mouse => {
            if (mouse.x < panel.x + panel.width) {
                mouse.accepted = false;
                return;
            }
            ctl.close();
        }
    }

    Rectangle {
        id: panel
        objectName: "nav_drawer_container"
        width: Metrics.dp(230)
        height: parent.height
        x: ctl.x_anim_progress * Metrics.dp(230)
        color: Material.dialogColor

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: Metrics.dp(10)
            anchors.bottomMargin: Metrics.dp(10)
            spacing: Metrics.dp(10)

            Repeater {
                model: ctl.items
                NavigationDrawerItem {
                    required property var modelData
                    objectName: "nav_item_" + modelData.value
                    Layout.fillWidth: true
                    iconName: modelData.icon
                    glyph: modelData.glyph
                    description: modelData.description
                    onOn_item_selected: ctl.select_item(modelData.value)
                }
            }
            Item { Layout.fillHeight: true }
            NavigationDrawerItem {
                objectName: "nav_item_exit"
                Layout.fillWidth: true
                iconName: ctl.exit_item.icon
                glyph: ctl.exit_item.glyph
                description: ctl.exit_item.description
                onOn_item_selected: ctl.select_item(ctl.exit_item.value)
            }
        }
    }

    // Escape is taken only between open and close, before the application's own handling.
    Shortcut {
        sequence: "Esc"
        enabled: ctl.esc_handler_bound
        context: Qt.WindowShortcut
        onActivated: ctl.on_esc_pressed()
    }
}
