// An animated corner menu for editing a name: the items, then a row with a cancel cross and an OK tick.
// It slides in shortly after it is built and out again autohide_delay after that unless hide() came
// first; nothing restarts that time. ok() and cancel() do not hide it: the listener does.
import QtQuick
import QtQuick.Layouts
import Velquist

Item {
    id: menu

    readonly property real autohide_delay: 10.0
    readonly property real autoshow_delay: 0.01
    readonly property int animation_duration: 500
    readonly property real base_popup_height: Metrics.dp(70)
    readonly property real popup_width_default: Metrics.dp(200)

    property string name: ""
    property real popup_width: popup_width_default
    property real popup_height: base_popup_height
    property var popup_items: []
    readonly property alias container: container

    signal ok()
    signal cancel()

    width: popup_width
    height: popup_height
    clip: true

    // For a text field's text: the name without surrounding white space.
    function on_text(text) { name = String(text).trim() }

    function add_item(item) {
        item.parent = container
        item.width = Qt.binding(function () { return container.width })
        popup_height += item.height
    }
    function hide() {
        hide_timer.stop()
        _slide(popup_width, popup_height, Easing.InBack, true)
    }
    function _slide(tx, ty, easing, hiding) {
        slide.stop()
        slide.to_x = tx
        slide.to_y = ty
        slide.easing_type = easing
        slide.hiding = hiding
        slide.start()
    }

    Component.onCompleted: {
        const list = Array.isArray(popup_items) ? popup_items.map(e => Array.isArray(e) ? e[1] : e)
                                                : Object.keys(popup_items || {}).map(k => popup_items[k])
        for (const item of list)
            add_item(item)
        autoshow.start()
    }

    ClockTimer {
        id: autoshow
        interval: menu.autoshow_delay
        onTriggered: {
            menu._slide(0, 0, Easing.OutBack, false)
            hide_timer.start()
        }
    }
    ClockTimer { id: hide_timer; interval: menu.autohide_delay; onTriggered: menu.hide() }

    ParallelAnimation {
        id: slide
        property real to_x: 0
        property real to_y: 0
        property int easing_type: Easing.OutBack
        property bool hiding: false
        NumberAnimation { target: panel; property: "x"; to: slide.to_x; duration: menu.animation_duration; easing.type: slide.easing_type }
        NumberAnimation { target: panel; property: "y"; to: slide.to_y; duration: menu.animation_duration; easing.type: slide.easing_type }
        onFinished: if (hiding) menu.parent = null
    }

    Rectangle {
        id: panel
        objectName: "menuPanel"
        x: menu.popup_width
        y: menu.popup_height
        width: menu.width
        height: menu.height
        color: Qt.rgba(0.15, 0.15, 0.15, 0.8)
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Metrics.dp(5)
            spacing: Metrics.dp(5)
            Column {
                id: container
                objectName: "container"
                Layout.fillWidth: true
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(30)
                Text {
                    objectName: "cancelIcon"
                    font.family: "Font Awesome 5 Free"
                    font.styleName: "Solid"
                    font.pixelSize: Metrics.dp(20)
                    color: "white"
                    text: "\uf00d"
                    TapHandler { onTapped: menu.cancel() }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "okIcon"
                    font.family: "Font Awesome 5 Free"
                    font.styleName: "Solid"
                    font.pixelSize: Metrics.dp(20)
                    color: "white"
                    text: "\uf00c"
                    TapHandler { onTapped: menu.ok() }
                }
            }
        }
    }
}
