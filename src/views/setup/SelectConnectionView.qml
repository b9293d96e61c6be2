// The connection step: the model's picture, the connection type, its help and the live link state.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

InfoView {
    id: root
    readonly property bool column: height > width
    GridLayout {
        anchors.fill: parent
        anchors.bottomMargin: Metrics.dp(70)
        columns: root.column ? 1 : 2
        Item {
            Layout.preferredWidth: root.column ? parent.width : parent.width * 0.75
            Layout.preferredHeight: root.column ? parent.height * 0.75 : parent.height
            Layout.topMargin: root.column ? Metrics.dp(100) : 0
            Image {
                anchors.centerIn: parent
                width: parent.width * 0.75
                height: parent.height * 0.75
                fillMode: Image.PreserveAspectFit
                source: root.step ? root.step.picture : ""
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: Metrics.dp(10)
            spacing: Metrics.dp(10)
            Item { Layout.fillHeight: true }
            FitComboBox {
                objectName: "connection_type"
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(40)
                font.pixelSize: Metrics.sp(20)
                model: root.step ? root.step.connection_types : []
                currentIndex: root.step ? Math.max(0, root.step.connection_types.indexOf(root.step.connection_type)) : 0
                onActivated: (index) => root.step.on_connection_type(textAt(index))
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Metrics.sp(20)
                text: root.step ? root.step.help_text : ""
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(85)
                color: ColorScheme.darkBackgroundTranslucent
                Label {
                    objectName: "connection_status"
                    width: parent.width * 0.6
                    height: parent.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: Metrics.sp(20)
                    text: root.step ? root.step.status_note : ""
                }
                BusyIndicator {
                    x: parent.width * 0.6
                    width: parent.width * 0.4
                    height: parent.height * 0.8
                    anchors.verticalCenter: parent.verticalCenter
                    running: root.step ? !root.step.connected : false
                    visible: running
                }
                Label {
                    x: parent.width * 0.6 + (parent.width * 0.4 - width) / 2
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: "Font Awesome 5 Free"
                    font.pixelSize: Metrics.sp(30)
                    color: ColorScheme.happy
                    text: root.step && root.step.connected ? "\uf00c" : ""
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
