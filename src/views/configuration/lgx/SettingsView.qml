// One labelled settings row of the configuration tabs: the title and, right of it, one control; the
// help text under both; a red error bubble under the control on demand. The control is given with
// setControl (or declared as the row's child) and reports through on_control; the row passes every
// value on as on_setting.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: row

    property string label_text: ""
    property string help_text: ""
    property string rcid: ""
    property Item control: null
    property Item _bubble: null
    readonly property real warn_long_timeout: 7.24
    readonly property real warn_short_timeout: 0.25
    readonly property Item control_slot: slot
    default property alias _declared: declared.data

    signal on_setting(var value)

    implicitHeight: titleLine.height + Metrics.dp(10) + help.height

    function _report(value) { row.on_setting(value) }

    function setControl(widget) {
        if (control) {
            if (control.on_control)
                control.on_control.disconnect(_report)
            control.parent = null
        }
        control = widget
        if (!widget)
            return
        widget.objectName = widget.objectName || "settingsCtrl"
        widget.height = Metrics.dp(35)
        widget.parent = slot
        widget.anchors.right = slot.right
        widget.anchors.verticalCenter = slot.verticalCenter
        if (widget.on_control)
            widget.on_control.connect(_report)
    }

    function setValue(value) {
        if (control && control.setValue)
            control.setValue(value)
    }

    // Shows the message under the control unless a bubble shows already; it goes by itself after
    // warn_long_timeout seconds.
    function set_error(text) {
        if (_bubble)
            return
        const host = row.Window.window ? row.Window.window.contentItem : row
        const b = bubbleComponent.createObject(host, { width: slot.width, height: Metrics.dp(50) })
        b.text = text
        // Right under the control slot, kept inside the window.
        const p = slot.mapToItem(host, 0, slot.height)
        const corner = host.mapFromItem(null, row.Window.width, row.Window.height)
        b.x = Math.max(0, Math.min(corner.x - b.width, p.x))
        b.y = Math.max(0, Math.min(corner.y - b.height, p.y))
        b.auto_dismiss_timeout(warn_long_timeout)
        b.dismissed.connect(function () { b.destroy(1000) })
        _bubble = b
        forget.schedule(warn_long_timeout)
    }

    // Lets a shown bubble fade out within warn_short_timeout seconds.
    function clear_error() {
        if (!_bubble)
            return
        const b = _bubble
        _bubble = null
        forget.cancel_all()
        b.fade_out(warn_short_timeout)
    }

    ClockScheduler {
        id: forget
        onFired: row._bubble = null
    }

    Item {
        id: declared
        visible: false
        onChildrenChanged: if (children.length > 0 && row.control !== children[0]) row.setControl(children[0])
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: Metrics.dp(25)
        spacing: Metrics.dp(10)

        Item {
            id: titleLine
            width: parent.width
            height: Math.max(title.implicitHeight, Metrics.dp(35))
            Label {
                id: title
                objectName: "settingsTitle"
                width: parent.width * 0.65
                height: parent.height
                text: row.label_text
                font.pixelSize: Metrics.sp(18)
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
            Item {
                id: slot
                objectName: "settingsSlot"
                anchors.right: parent.right
                width: Math.max(row.width * 0.35, Metrics.dp(150))
                height: parent.height
            }
        }
        Label {
            id: help
            objectName: "settingsHelp"
            width: parent.width
            text: row.help_text
            horizontalAlignment: Text.AlignRight
            color: AppTheme.secondary_foreground_color
            topPadding: 10
            bottomPadding: 10
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }

    Component {
        id: bubbleComponent
        CenteredBubble {
            id: bubble
            objectName: "settingsErrorBubble"
            property alias text: warn.text
            arrow_pos: "top_mid"
            function fade_out(seconds) {
                fade.duration = seconds * 1000
                fade.start()
                auto_dismiss_timeout(seconds)
            }
            NumberAnimation { id: fade; target: bubble; property: "opacity"; to: 0 }
            WarnLabel {
                id: warn
                anchors.fill: parent
                font.pixelSize: Metrics.sp(12)
                background: Rectangle { color: Qt.rgba(1, 0, 0, 1) }
            }
        }
    }
}
