// Shows the notice of the Toast singleton near the bottom of the window, over the screens and above the
// window's popup layer (z 1000001), yet clear of any dialog or menu shown: it moves to the nearest place
// that covers none of them (Toast.place), so a press aimed at their buttons reaches them. Where no place is
// clear, it lies where it usually does and lets a press over a dialog or menu through to it; and wherever it
// lies over a control of the screen (a tile of a small window's home page), a press there is the control's.
// The singleton decides what is shown and for how long; this only draws it. A tap on the notice where
// nothing beneath takes it keeps the notice (its outline brightens) until a second tap, or until the user
// presses anything else; elsewhere the overlay takes no touch. For a moment after a notice appears
// (appearing, FreshArrival.REACTION_TIME) it takes no press: one that lands on it that soon was aimed at
// what lay under the pointer before it came, and goes there.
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
    // A notice newly shown: presses go through it for a moment.
    readonly property bool appearing: arrival.fresh
    property bool _showing: false
    FreshArrival { id: arrival }
    function _shown_now() {
        if (Toast.showing && !_showing)
            arrival.appeared()
        else if (!Toast.showing)
            arrival.gone()
        _showing = Toast.showing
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
        onWidthChanged: overlay.place()
        onHeightChanged: overlay.place()
        NumberAnimation on opacity { id: fade; running: false; to: 0; duration: 150 }
        Connections {
            target: Toast
            function onChanged() {
                overlay._shown_now()
                if (Toast.showing) {
                    fade.stop()
                    box.opacity = 1
                    overlay.place()
                } else if (box.opacity > 0) {
                    fade.restart()
                }
            }
        }
        Component.onCompleted: if (Toast.showing) {
            overlay._shown_now()
            opacity = 1
            overlay.place()
        }

        MouseArea {
            objectName: "toast_tap"
            anchors.fill: parent
            enabled: box.visible && !overlay.appearing
            // A press over a dialog or menu is theirs: the notice lies over one only where no place is clear.
            // So is a press over a control of the screen beneath, and a kept notice then goes: the user
            // has moved on.
            onPressed: (mouse) => {
                const at = mapToItem(null, mouse.x, mouse.y)
                mouse.accepted = !PopupScope.dialog_at(overlay, at) && !Toast.press_beneath(overlay, at)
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
