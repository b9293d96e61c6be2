// The content of a help bubble: a rounded panel with the title (15 % of the height), the wrapped text
// (65 %) and a 45 dp row with the "GOT IT" button.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Rectangle {
    id: info
    property string title_text: ""
    property string help_text: ""
    signal ok()

    color: ColorScheme.primary
    radius: Metrics.dp(15)
    // Height shared by the title (15 parts) and the text (65 parts) once the button row has its 45 dp.
    readonly property real _shared: Math.max(0, height - 2 * Metrics.dp(10) - Metrics.dp(45))

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: 0

        Label {
            id: title
            objectName: "helpTitle"
            Layout.fillWidth: true
            Layout.preferredHeight: info._shared * 15 / 80
            text: info.title_text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Math.max(1, height * 0.8)
            font.bold: true
            color: "white"
            elide: Text.ElideRight
        }
        Label {
            objectName: "helpText"
            Layout.fillWidth: true
            Layout.preferredHeight: info._shared * 65 / 80
            text: info.help_text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Metrics.dp(16)
            color: "white"
            elide: Text.ElideRight
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(45)
            Button {
                id: got_it
                objectName: "helpGotIt"
                anchors.centerIn: parent
                width: Metrics.dp(120)
                height: parent.height
                flat: true
                contentItem: Row {
                    spacing: Metrics.dp(6)
                    anchors.centerIn: parent
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: "Font Awesome 5 Free"
                        font.styleName: "Solid"
                        font.pixelSize: got_it.height / 2
                        color: "white"
                        text: "\uf00c"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: Metrics.dp(20)
                        color: "white"
                        text: "GOT IT"
                    }
                }
                onClicked: info.ok()
            }
        }
    }
}
