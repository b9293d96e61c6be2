// A configuration tab whose editor is not part of this build yet: its title and a short note.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: view
    property PlaceholderConfigModel model: null

    Column {
        anchors.centerIn: parent
        spacing: Metrics.dp(8)
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.model ? view.model.title : ""
            font.pixelSize: Metrics.sp(28)
            color: Material.foreground
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Not available in this version"
            font.pixelSize: Metrics.sp(16)
            color: AppTheme.secondary_foreground_color
        }
    }
}
