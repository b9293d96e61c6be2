// The Bluetooth device scanner (BluetoothDeviceSelection): the devices the logger heard, strongest
// first, each with an add button; a spinner while the scan runs.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

Item {
    id: scanner
    objectName: "bluetooth_scanner"
    property BluetoothDeviceSelection model: null

    ListView {
        id: list
        objectName: "scanner_list"
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width * 0.95
        height: parent.height
        clip: true
        spacing: Metrics.dp(1)
        model: scanner.model ? scanner.model.devices : []
        ScrollBar.vertical: ScrollBar { width: Metrics.dp(20); policy: ScrollBar.AsNeeded }
        delegate: Item {
            required property var modelData
            width: list.width
            height: Metrics.dp(70)
            RowLayout {
                anchors.fill: parent
                spacing: 0
                Label {
                    Layout.preferredWidth: parent.width * 0.3
                    text: modelData.name
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Label {
                    Layout.preferredWidth: parent.width * 0.3
                    text: modelData.id
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Column {
                    Layout.preferredWidth: Metrics.dp(35)
                    Image {
                        width: Metrics.dp(30); height: width
                        visible: modelData.hrm
                        source: scanner.model ? scanner.model.heart_rate_image : ""
                    }
                    Image {
                        width: Metrics.dp(30); height: width
                        visible: modelData.tpms
                        source: scanner.model ? scanner.model.tpms_image : ""
                    }
                }
                Label {
                    Layout.preferredWidth: Metrics.dp(120)
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.signal
                }
                AbstractButton {
                    objectName: "add_device"
                    Layout.preferredWidth: Metrics.dp(50)
                    Layout.fillHeight: true
                    background: null
                    contentItem: Text {
                        text: MdIcons.glyph("plus-circle")
                        font.family: MdIcons.family
                        font.pixelSize: Metrics.sp(40)
                        color: KitTheme.primary_color
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: scanner.model.select_device(modelData.id, modelData.name)
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#40ffffff" }
        }
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: Metrics.dp(75)
        height: Metrics.dp(75)
        running: scanner.model ? scanner.model.loading : false
    }
    Label {
        anchors.centerIn: parent
        font.pixelSize: Metrics.sp(30)
        color: ColorScheme.darkPrimaryText
        text: scanner.model ? scanner.model.empty_text : ""
    }
}
