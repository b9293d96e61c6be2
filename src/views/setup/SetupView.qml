// The setup wizard: the step strip over the current step screen, EXIT in the bottom-left corner and the
// steps' modal message box. SetupView (C++) decides what is shown.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: screen
    objectName: "setup_view"
    readonly property SetupViewModel model: setupModel

    SetupViewModel { id: setupModel }

    onVisibleChanged: if (visible) setupModel.on_enter()

    Flickable {
        id: strip
        objectName: "setup_strip"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Metrics.dp(40)
        contentWidth: stripRow.width
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        // The current step's item as the row has placed it; the strip scrolls to it whenever it, the row
        // or the strip moves or changes size (the items are rebuilt and placed after the index changes).
        property Item current_item: null
        function follow() {
            if (!current_item)
                return
            const x = current_item.x - stripRow.leftPadding
            contentX = Math.max(0, Math.min(x, contentWidth - width))
        }
        onCurrent_itemChanged: follow()
        onContentWidthChanged: follow()
        onWidthChanged: follow()
        Row {
            id: stripRow
            height: Metrics.dp(40)
            leftPadding: Metrics.dp(15)
            rightPadding: Metrics.dp(15)
            spacing: Metrics.dp(15)
            Repeater {
                id: stripItems
                model: setupModel.strip
                delegate: Row {
                    id: stripItem
                    objectName: "setup_strip_" + index
                    height: Metrics.dp(40)
                    readonly property bool current: index === setupModel.current_index
                    onCurrentChanged: if (current) strip.current_item = stripItem
                    onXChanged: if (current) strip.follow()
                    Component.onCompleted: if (current) strip.current_item = stripItem
                    Component.onDestruction: if (strip.current_item === stripItem) strip.current_item = null
                    Label {
                        width: Metrics.dp(25)
                        height: Metrics.dp(40)
                        verticalAlignment: Text.AlignVCenter
                        font.family: "Font Awesome 5 Free"
                        font.pixelSize: Metrics.sp(16)
                        color: ColorScheme.accent
                        text: modelData.complete ? "\uf00c" : ""
                    }
                    Label {
                        height: Metrics.dp(40)
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: Metrics.sp(16)
                        color: modelData.active ? ColorScheme.lightPrimaryText : ColorScheme.secondaryText
                        text: modelData.title
                    }
                }
            }
        }
    }

    Item {
        id: stepArea
        anchors { left: parent.left; right: parent.right; top: strip.bottom; bottom: parent.bottom }
        Loader {
            id: stepLoader
            objectName: "setup_step"
            anchors.fill: parent
            source: setupModel.current_step ? setupModel.current_step.qml : ""
        }
        // Two steps in a row may share one drawing: the step is handed over on every change, but only to
        // the drawing made for it; the drawing of the step before gets none (it would read properties its
        // step type lacks).
        readonly property QtObject drawn_step: stepLoader.item !== null && setupModel.current_step !== null
                                               && String(stepLoader.source).split("/").pop() === setupModel.current_step.qml
                                               ? setupModel.current_step : null
        Binding {
            target: stepLoader.item
            property: "step"
            value: stepArea.drawn_step
            when: stepLoader.item !== null
            restoreMode: Binding.RestoreNone
        }
        LabelIconButton {
            objectName: "setup_exit"
            anchors { left: parent.left; bottom: parent.bottom; margins: Metrics.dp(10) }
            width: Metrics.dp(110)
            height: Metrics.dp(50)
            title: "EXIT"
            icon: "\uf052"
            icon_size: Metrics.sp(20)
            title_font_size: Metrics.sp(20)
            onReleased: setupModel.exit_pressed()
        }
    }

    Popup {
        objectName: "setup_box"
        parent: Overlay.overlay
        modal: true
        visible: setupModel.box.open
        anchors.centerIn: parent
        width: Math.min(screen.width * 0.95, Metrics.dp(600))
        height: Metrics.dp(200)
        // While a write runs it stays, and the wizard beneath waits.
        closePolicy: setupModel.box.holds ? Popup.NoAutoClose : Popup.CloseOnPressOutside
        onClosed: setupModel.box.touched_outside()
        Label {
            anchors.fill: parent
            anchors.leftMargin: Metrics.dp(15)
            anchors.rightMargin: Metrics.dp(15)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            font.pixelSize: Metrics.sp(20)
            text: setupModel.box.text
        }
    }
}
