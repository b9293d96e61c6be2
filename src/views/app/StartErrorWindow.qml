// A start that cannot go on, told where a user started the program from the desktop's menu and sees no
// standard error: the line it wrote there, in a small window with OK. Closing it ends the program.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ApplicationWindow {
    id: window
    property string message: ""
    title: "Velquist"
    visible: true
    width: Math.round(Metrics.dp(480))
    height: Math.round(Math.min(Metrics.dp(400), body.implicitHeight + Metrics.dp(48)))
    minimumWidth: Math.round(Metrics.dp(320))
    minimumHeight: Math.round(Metrics.dp(140))
    Material.theme: Material.Dark
    Material.primary: Material.BlueGrey
    Material.accent: Material.Cyan
    Material.background: AppTheme.default_background_color
    Material.foreground: AppTheme.default_foreground_color
    color: AppTheme.default_background_color

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: Metrics.dp(24)
        spacing: Metrics.dp(16)

        Label {
            objectName: "start_error_title"
            text: "Velquist cannot start"
            font.pixelSize: Metrics.sp(20)
            font.bold: true
            Layout.fillWidth: true
        }
        Label {
            objectName: "start_error_text"
            text: window.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Metrics.sp(15)
            color: AppTheme.secondary_foreground_color
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Button {
            objectName: "start_error_ok"
            text: "OK"
            flat: true
            Layout.alignment: Qt.AlignRight
            onClicked: window.close()
        }
    }
}
