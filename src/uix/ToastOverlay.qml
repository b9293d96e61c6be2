// Shows the notice of the Toast singleton near the bottom of the window, over the screens and above the
// window's popup layer (z 1000001), yet clear of any dialog or menu shown: it moves to the nearest place
// that covers none of them (Toast.place), so a press aimed at their buttons reaches them. The singleton
// decides what is shown and for how long; this only draws it.
// A press on the notice is the notice's: the first tap keeps it (its outline brightens) until a second tap,
// or until the user presses anything else; it never reaches a control the notice hides. Only where the
// notice has lain for less than a reaction time (FreshArrival.REACTION_TIME: it has just appeared, moved or
// grown there) was a press aimed at what lay under the pointer before it came, and goes there (appearing:
// some part of it is that fresh); so does one on a notice fading out. Elsewhere the overlay takes no touch.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: overlay
    objectName: "toast_overlay"
    anchors.fill: parent
    z: 2000000
    // The overlay is only where its notice is drawn. The popup layer beneath eats a wheel turned over a
    // modal dialog unless the topmost item under the pointer is the dialog's: a window-wide item above it
    // kept every list in a dialog from scrolling.
    containmentMask: notice_area
    // Some part of the notice lies where it only just came: a press there goes through it.
    readonly property bool appearing: arrival.fresh
    FreshArrival { id: arrival }
    // Where the notice lies, told whenever it appears, moves or grows; nowhere once it goes.
    function _covered() {
        if (Toast.showing && box.visible)
            arrival.cover(Qt.rect(box.x, box.y, box.width, box.height))
        else if (!Toast.showing)
            arrival.gone()
    }
    Item {
        id: notice_area
        x: box.x
        y: box.y
        width: box.visible ? box.width : 0
        height: box.visible ? box.height : 0
    }

    Component.onCompleted: {
        // From wherever it is declared to the window's root item, beside the popup layer.
        if (Window.contentItem) parent = Window.contentItem
        Toast.add_overlay(overlay)
    }

    // Puts the notice where it covers no dialog or menu (the overlay's coordinates are the window's).
    function place() {
        if (!box.visible && !Toast.showing)
            return
        const at = Toast.place(Qt.size(overlay.width, overlay.height), Qt.size(box.width, box.height),
                               Metrics.dp(40), Metrics.dp(8), PopupScope.dialog_rects_of(overlay))
        box.x = at.x
        box.y = at.y
    }
    onWidthChanged: place()
    onHeightChanged: place()
    Connections {
        target: PopupScope
        function onShown_changed() { overlay.place() }
    }

    Rectangle {
        id: box
        objectName: "toast"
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
        onWidthChanged: { overlay.place(); overlay._covered() }
        onHeightChanged: { overlay.place(); overlay._covered() }
        onXChanged: overlay._covered()
        onYChanged: overlay._covered()
        onVisibleChanged: overlay._covered()
        NumberAnimation on opacity { id: fade; running: false; to: 0; duration: 150 }
        Connections {
            target: Toast
            function onChanged() {
                if (Toast.showing) {
                    fade.stop()
                    box.opacity = 1
                    overlay.place()
                } else if (box.opacity > 0) {
                    fade.restart()
                }
                overlay._covered()
            }
        }
        Component.onCompleted: if (Toast.showing) {
            opacity = 1
            overlay.place()
            overlay._covered()
        }

        MouseArea {
            objectName: "toast_tap"
            anchors.fill: parent
            enabled: box.visible
            // A press where the notice only just came, or on a notice fading out, goes on to what lies
            // beneath, and a kept notice then goes: the user has moved on.
            onPressed: (mouse) => {
                mouse.accepted = Toast.showing && !arrival.fresh_at(mapToItem(overlay, mouse.x, mouse.y))
                if (!mouse.accepted)
                    Toast.let_go()
            }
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
