import QtQuick
import QtQuick.Controls
import Velquist

// One lap's thermal image, its missing-channel message and its title.
ThermalImageViewBase {
    id: view
    Label {
        objectName: "thermal_missing"
        anchors.fill: parent
        visible: text.length > 0
        text: view.missing_message
        color: ColorScheme.darkPrimaryText
        font.pixelSize: Math.max(1, Math.min(Metrics.dp(30), height * 0.8))
        fontSizeMode: Text.Fit
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    Text {
        objectName: "thermal_title"
        anchors.bottom: parent.bottom
        width: parent.width
        height: Metrics.dp(30)
        text: view.title
        color: "white"
        style: Text.Outline
        styleColor: "black"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
}
