// The streaming-key step: the sign-up note and the key field.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

InfoView {
    id: root
    Row {
        width: Math.min(Metrics.dp(350), parent.width)
        height: Metrics.dp(50)
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height * 0.45 - height / 2
        leftPadding: Metrics.dp(10)
        rightPadding: Metrics.dp(10)
        spacing: Metrics.dp(10)
        Label {
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: Metrics.sp(22)
            text: "Your Streaming Key:"
        }
        // Filtered as it is typed or pasted, by the rule NEXT cleans the key with: what it shows is sent.
        ValueField {
            objectName: "device_id"
            filter_kind: TextInsertionFilter.Word
            readonly property int max_chars: root.step ? root.step.key_max_chars : 0
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - Metrics.dp(10)
            text: root.step ? root.step.device_id : ""
            onTextEdited: root.step.device_id = text
        }
    }
}
