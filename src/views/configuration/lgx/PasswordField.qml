// A masked text field with an eye button at its right end that shows and hides the text.
import QtQuick
import QtQuick.Controls
import Velquist

ValueField {
    id: field
    property bool masked: true
    echoMode: masked ? TextInput.Password : TextInput.Normal
    rightPadding: eye.width + Metrics.dp(4)
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText

    AbstractButton {
        id: eye
        objectName: "eye"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Metrics.dp(30)
        height: Metrics.dp(30)
        background: null
        contentItem: Text {
            text: MdIcons.glyph(field.masked ? "eye-off" : "eye")
            font.family: MdIcons.family
            font.pixelSize: Metrics.sp(20)
            color: KitTheme.icon_color
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: field.masked = !field.masked
    }
}
