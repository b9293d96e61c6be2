// The root frame: the toolbar above the main screen area, the side menu over both (opening below the
// toolbar), and the short notices on top.
import QtQuick
import QtQuick.Layouts
import Velquist

Item {
    id: frame

    // Safe-area insets exist only on iOS; elsewhere no padding.
    property var app_padding: [0, 0, 0, 0]

    Item {
        anchors.fill: parent
        anchors.leftMargin: frame.app_padding[0]
        anchors.topMargin: frame.app_padding[1]
        anchors.rightMargin: frame.app_padding[2]
        anchors.bottomMargin: frame.app_padding[3]

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            ToolbarView {
                id: toolbar
                objectName: "status_bar"
                Layout.fillWidth: true
            }
            Item {
                objectName: "main"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
            }
        }

        NavigationDrawer {
            objectName: "navigation_drawer"
            y: toolbar.height
            height: parent.height - toolbar.height
            fullWidth: parent.width
        }
    }

    ToastOverlay {}
}
