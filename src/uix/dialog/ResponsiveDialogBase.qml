// The modal frame of every dialog: overlay, shadow (a glow, or plain rings where no shader is drawn),
// rounded body with its outline, title, fitting into the window, the inactivity timer and the Escape key.
// Events: aboutToShow (pre-open), opened (open, after the opening animation), aboutToHide (pre-dismiss),
// closed (dismiss).
// From its opening to its dismissal a dialog is the newest Escape handler of its window, and it belongs
// to the item it is placed on, or, placed on the window, to the screen shown when it opened: it closes
// when that is no longer shown (PopupScope).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Velquist

Popup {
    id: dialog

    property string title: ""
    // Enter or Return that no item of the dialog took.
    signal accept_key()
    property string title_align: "left"
    property real title_font_size: Metrics.dp(17)
    // left, top, right, bottom
    property var title_padding: [Metrics.dp(10), Metrics.dp(3), Metrics.dp(10), Metrics.dp(3)]
    property bool show_title_separator: false
    property bool dismiss_on_esc: true
    property real window_border_spacing: Metrics.dp(10)
    // Seconds of inactivity after which the dialog closes (or calls auto_dismiss_callback); 0 or
    // undefined: never.
    property var auto_dismiss_time: undefined
    property var auto_dismiss_callback: undefined
    // Requested size [w, h] in pixels for a fixed-size dialog (size_hint null); otherwise the size is
    // size_hint times the window's.
    property var size: undefined
    property var size_hint: [1, 1]
    // The height that shows the whole content (a message to its last line); a fixed-size dialog lower than
    // that grows to it, as far as the window lets it (what is still left over then scrolls). 0: none asked.
    property real needed_height: 0
    // Position as fractions of the window: x, center_x, right, y (bottom edge), center_y, top.
    property var pos_hint: undefined
    property color background_color: "#151515"
    property color overlay_color: Qt.rgba(0, 0, 0, 0.5)
    property int open_duration: 150
    property int close_duration: 100
    // Set by the dialog functions for dialogs that are let go once they have closed.
    property bool release_on_close: false

    // Animated from 0 to 1 while opening and back while closing; fades the overlay.
    property real open_progress: 0

    // Extra content of subclasses goes below the title.
    default property alias body_data: body_column.data
    readonly property alias title_label: title_label
    readonly property alias body_column: body_column

    readonly property bool is_fixed_size: size_hint === null || size_hint === undefined

    function dismiss() { close() }

    function fit() {
        const p = dialog.parent
        if (!p)
            return
        if (is_fixed_size) {
            const req = Qt.size(size ? size[0] : 0, size ? size[1] : 0)
            const s = DialogFit.fit(req, Qt.size(p.width, p.height), window_border_spacing)
            width = s.width
            height = Math.max(s.height, Math.min(needed_height, p.height - 2 * window_border_spacing))
        } else {
            width = p.width * size_hint[0]
            height = p.height * size_hint[1]
        }
        place()
    }

    function place() {
        const p = dialog.parent
        if (!p)
            return
        const h = pos_hint || {}
        if (h.x !== undefined) x = p.width * h.x
        else if (h.right !== undefined) x = p.width * h.right - width
        else if (h.center_x !== undefined) x = p.width * h.center_x - width / 2
        else x = (p.width - width) / 2
        if (h.top !== undefined) y = p.height * (1 - h.top)
        else if (h.y !== undefined) y = p.height * (1 - h.y) - height
        else if (h.center_y !== undefined) y = p.height * (1 - h.center_y) - height / 2
        else y = (p.height - height) / 2
    }

    function restart_inactivity() {
        inactivity.stop()
        const t = Number(auto_dismiss_time)
        if (auto_dismiss_time !== undefined && auto_dismiss_time !== null && t > 0) {
            inactivity.interval = t
            inactivity.start()
        }
    }

    // The application is dark throughout; a popup does not inherit the theme of the item it opens from.
    Material.theme: Material.Dark
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: Metrics.dp(5)

    onWindow_border_spacingChanged: if (visible) fit()
    onSizeChanged: if (visible) fit()
    onSize_hintChanged: if (visible) fit()
    onNeeded_heightChanged: if (visible) fit()
    onAboutToShow: {
        fit()
        PopupScope.shown(dialog, dialog.parent, true)
    }
    onAboutToHide: PopupScope.hidden(dialog)
    onOpened: restart_inactivity()
    onClosed: {
        inactivity.stop()
        PopupScope.hidden(dialog)
    }
    Component.onDestruction: PopupScope.hidden(dialog)
    onAuto_dismiss_timeChanged: if (opened) restart_inactivity()

    Connections {
        target: dialog.parent
        ignoreUnknownSignals: true
        function onWidthChanged() { if (dialog.visible) dialog.fit() }
        function onHeightChanged() { if (dialog.visible) dialog.fit() }
    }

    ClockTimer {
        id: inactivity
        onTriggered: {
            if (typeof dialog.auto_dismiss_callback === "function")
                dialog.auto_dismiss_callback()
            else
                dialog.dismiss()
        }
    }

    PointerEventWatcher {
        target: body
        enabled: dialog.opened
        onPressed_inside: dialog.restart_inactivity()
    }

    enter: Transition {
        NumberAnimation { property: "open_progress"; from: 0; to: 1; duration: dialog.open_duration; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "open_progress"; from: 1; to: 0; duration: dialog.close_duration; easing.type: Easing.InCubic }
    }
    opacity: open_progress

    Overlay.modal: Rectangle {
        color: Qt.rgba(dialog.overlay_color.r, dialog.overlay_color.g, dialog.overlay_color.b,
                       dialog.overlay_color.a * dialog.open_progress)
    }

    background: Item {
        id: frame
        // A shader draws the glow; the software scene graph draws none, and gets rings that darken
        // towards the body in its place (software_forms.h).
        readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software
        readonly property real glow_radius: Metrics.dp(10)
        RectangularGlow {
            objectName: "dialogGlow"
            visible: !frame.software
            anchors.fill: body
            anchors.topMargin: Metrics.dp(2.5)
            anchors.bottomMargin: -Metrics.dp(2.5)
            glowRadius: frame.glow_radius
            spread: 0.1
            cornerRadius: Metrics.dp(10) + glowRadius
            color: Qt.rgba(0, 0, 0, 0.8)
        }
        Item {
            id: rings
            objectName: "dialogShadow"
            visible: frame.software
            anchors.fill: body
            anchors.topMargin: Metrics.dp(2.5)
            anchors.bottomMargin: -Metrics.dp(2.5)
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    readonly property real reach: frame.glow_radius * (4 - index) / 4
                    x: -reach
                    y: -reach
                    width: rings.width + 2 * reach
                    height: rings.height + 2 * reach
                    radius: Metrics.dp(10) + reach
                    // Only the ring beside the body is painted: the body covers the rest.
                    color: "transparent"
                    border.width: reach
                    border.color: Qt.rgba(0, 0, 0, 0.22)
                }
            }
        }
        Rectangle {
            id: body
            objectName: "dialogBody"
            anchors.fill: parent
            radius: Metrics.dp(10)
            color: dialog.background_color
            border.width: Metrics.dp(1.25)
            border.color: DialogFit.outline(dialog.background_color)
            antialiasing: true
        }
    }

    contentItem: FocusScope {
        focus: true
        Keys.onPressed: function (event) {
            if (event.key === Qt.Key_Escape) {
                // Handled in every case, so no handler below this dialog sees it.
                event.accepted = true
                if (dialog.dismiss_on_esc)
                    dialog.dismiss()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                dialog.accept_key()
            }
        }

        ColumnLayout {
            id: body_column
            anchors.fill: parent
            spacing: 0

            Label {
                id: title_label
                objectName: "dialogTitle"
                Layout.fillWidth: true
                // A title of blanks (the dashboard preferences' single space) takes no room either.
                visible: text.trim().length > 0
                text: dialog.title
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: dialog.title_font_size
                leftPadding: dialog.title_padding[0]
                topPadding: dialog.title_padding[1]
                rightPadding: dialog.title_padding[2]
                bottomPadding: dialog.title_padding[3]
                elide: Text.ElideRight
                horizontalAlignment: dialog.title_align === "center" ? Text.AlignHCenter
                                   : dialog.title_align === "right" ? Text.AlignRight : Text.AlignLeft
                color: "white"

                Rectangle {
                    objectName: "titleSeparator"
                    visible: dialog.show_title_separator && dialog.title.length > 0
                    width: parent.width
                    height: Math.round(Metrics.dp(2))
                    y: Math.round(parent.height - dialog.title_padding[3]) - height
                    color: Qt.rgba(1, 1, 1, 0.4)
                }
            }
        }
    }
}
