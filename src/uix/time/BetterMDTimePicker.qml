// The modal time picker: hour (1 to 12), minute and AM/PM wheels under a header showing the chosen time,
// CANCEL and OK. on_save(hour, minute) comes with the hour on the 24-hour clock, on_cancel() when the user
// cancels. set_time(hour, minute) moves a picker, open or not, to another time (hour 0 to 23).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Popup {
    id: picker

    property int hour: new Date().getHours()
    property int minute: new Date().getMinutes()
    readonly property int hour12: hour % 12 === 0 ? 12 : hour % 12
    readonly property bool pm: hour >= 12

    signal on_save(int hour, int minute)
    signal on_cancel()

    function set_time(h, m) {
        hour = Math.max(0, Math.min(23, h))
        minute = Math.max(0, Math.min(59, m))
        hourWheel.currentIndex = hour12 - 1
        minuteWheel.currentIndex = minute
        ampmWheel.currentIndex = pm ? 1 : 0
    }
    function dismiss() { close() }
    function _from_wheels() {
        const h12 = hourWheel.currentIndex + 1
        hour = (h12 % 12) + (ampmWheel.currentIndex === 1 ? 12 : 0)
        minute = minuteWheel.currentIndex
    }
    function _two(n) { return (n < 10 ? "0" : "") + n }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    width: Metrics.dp(320)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Material.Dark
    property bool _answered: false
    onAboutToShow: _answered = false
    onClosed: {
        if (!_answered)
            on_cancel()
    }

    background: Rectangle {
        color: KitTheme.items_bg_color
        radius: Metrics.dp(4)
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    contentItem: ColumnLayout {
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(88)
            color: KitTheme.primary_color
            Label {
                objectName: "time_label"
                anchors.centerIn: parent
                text: picker._two(picker.hour12) + ":" + picker._two(picker.minute) + " " + (picker.pm ? "PM" : "AM")
                color: "white"
                font.pixelSize: Metrics.sp(36)
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: Metrics.dp(8)
            spacing: Metrics.dp(10)
            Tumbler {
                id: hourWheel
                objectName: "hour_wheel"
                model: 12
                currentIndex: picker.hour12 - 1
                visibleItemCount: 5
                delegate: Label {
                    required property int index
                    text: picker._two(index + 1)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Metrics.sp(20)
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / (Tumbler.tumbler.visibleItemCount / 2)
                }
                onCurrentIndexChanged: if (moving) picker._from_wheels()
                onMovingChanged: if (!moving) picker._from_wheels()
            }
            Label { text: ":"; font.pixelSize: Metrics.sp(20) }
            Tumbler {
                id: minuteWheel
                objectName: "minute_wheel"
                model: 60
                currentIndex: picker.minute
                visibleItemCount: 5
                delegate: Label {
                    required property int index
                    text: picker._two(index)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Metrics.sp(20)
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / (Tumbler.tumbler.visibleItemCount / 2)
                }
                onMovingChanged: if (!moving) picker._from_wheels()
            }
            Tumbler {
                id: ampmWheel
                objectName: "ampm_wheel"
                model: ["AM", "PM"]
                wrap: false
                currentIndex: picker.pm ? 1 : 0
                visibleItemCount: 3
                delegate: Label {
                    required property var modelData
                    text: modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Metrics.sp(20)
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / (Tumbler.tumbler.visibleItemCount / 2)
                }
                onMovingChanged: if (!moving) picker._from_wheels()
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: Metrics.dp(8)
            Button {
                objectName: "cancel_button"
                text: "CANCEL"
                flat: true
                onClicked: picker.close()
            }
            Button {
                objectName: "ok_button"
                text: "OK"
                flat: true
                onClicked: {
                    picker._from_wheels()
                    picker._answered = true
                    picker.close()
                    picker.on_save(picker.hour, picker.minute)
                }
            }
        }
    }
}
