import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

// The pit-stop stopwatch: a modal popup of 75 % x 80 % of the window, which touches outside do not close,
// opened and closed by the view's popup_open.
PitstopTimerViewBase {
    id: root
    Popup {
        id: popup
        objectName: "pitstop_popup"
        parent: Overlay.overlay
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: root.popup_open
        width: parent ? parent.width * 0.75 : 0
        height: parent ? parent.height * 0.8 : 0
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        padding: 0
        background: Rectangle { color: ColorScheme.darkBackground }
        contentItem: ColumnLayout {
            id: content
            spacing: Metrics.sp(10)
            AutoShrinkFieldLabel {
                objectName: "pitstop_title"
                Layout.fillWidth: true
                Layout.topMargin: Metrics.sp(10)
                Layout.preferredHeight: content.height * 0.15
                font.pixelSize: Metrics.sp(50)
                textFormat: Text.PlainText
                text: root.title
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Metrics.sp(10)
                Layout.rightMargin: Metrics.sp(10)
                Layout.preferredHeight: content.height * 0.7
                spacing: 0
                Label {
                    id: stopwatch
                    objectName: "pitstop_time"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    color: "white"
                    text: root.current_time
                    property real base_size: Math.max(1, popup.height * 0.38)
                    property real shrink: 0
                    font.pixelSize: Math.max(1, base_size - shrink)
                    background: Rectangle { color: ColorScheme.darkBackgroundTranslucent }
                    // A text re-rendered wider than the label drops its font size by 1.
                    onContentWidthChanged: function () {
                        if (stopwatch.contentWidth > stopwatch.width && stopwatch.width > 0) stopwatch.shrink += 1
                    }
                }
                Rectangle {
                    objectName: "exit_speed_frame"
                    visible: root.exit_speed_shown
                    Layout.fillWidth: true
                    Layout.preferredHeight: visible ? popup.height * 0.3 : 0
                    color: root.exit_speed_color
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: Metrics.sp(10)
                        Label {
                            Layout.preferredWidth: parent.width * 0.7
                            Layout.fillHeight: true
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: Math.max(1, popup.height * 0.2)
                            color: "white"
                            text: "Exit Speed"
                        }
                        RoundedRect {
                            Layout.preferredWidth: parent.width * 0.3
                            Layout.fillHeight: true
                            rect_color: root.speed_rect_color
                            Label {
                                objectName: "exit_speed_value"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: Math.max(1, popup.height * 0.25)
                                color: "white"
                                text: root.exit_speed
                            }
                        }
                    }
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: content.height * 0.15
                Label {
                    objectName: "pitstop_close"
                    anchors.centerIn: parent
                    font.family: "Font Awesome 5 Free"
                    font.styleName: "Solid"
                    font.pixelSize: Math.max(1, parent.height * 0.6)
                    color: ColorScheme.primary
                    text: "\uf00d"
                    TapHandler { onTapped: root.dismiss() }
                }
            }
        }
    }
}
