// Shows the notice of the Toast singleton near the bottom of the window, over the screens and over any
// dialog or menu (the window's popup layer lies at z 1000001): a notice is read wherever the user looks.
// The singleton decides what is shown and for how long; this only draws it. A tap on the notice keeps it
// (its outline brightens) until a second tap; elsewhere the overlay takes no touch.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: overlay
    objectName: "toast_overlay"
    anchors.fill: parent
    z: 2000000

    Component.onCompleted: {
        // From wherever it is declared to the window's root item, beside the popup layer.
        if (Window.contentItem) parent = Window.contentItem
        Toast.add_overlay(overlay)
    }

    Rectangle {
        id: box
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Metrics.dp(40)
        width: Math.min(label.implicitWidth + Metrics.dp(32), overlay.width * 0.9)
        height: label.implicitHeight + Metrics.dp(20)
        radius: Math.min(height / 2, Metrics.dp(24))
        color: "#E0303030"
        border.color: Toast.kept ? "#D0FFFFFF" : "#60FFFFFF"
        border.width: Toast.kept ? 2 : 1
        // Drawn at once, in full, on the first frame after the notice is raised (the window may be busy then,
        // at start-up above all); it fades only as it goes.
        opacity: 0
        visible: opacity > 0
        NumberAnimation on opacity { id: fade; running: false; to: 0; duration: 150 }
        Connections {
            target: Toast
            function onChanged() {
                if (Toast.showing) {
                    fade.stop()
                    box.opacity = 1
                } else if (box.opacity > 0) {
                    fade.restart()
                }
            }
        }
        Component.onCompleted: if (Toast.showing) opacity = 1

        MouseArea {
            objectName: "toast_tap"
            anchors.fill: parent
            enabled: box.visible
            onClicked: Toast.tap()
        }

        Label {
            id: label
            objectName: "toast_text"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, overlay.width * 0.9 - Metrics.dp(32))
            text: Toast.text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: Metrics.sp(16)
        }
    }
}
