// The name-only editor of the "Customize Channel" dialog: what is typed becomes the channel's name as
// it stands (ChannelNameEditorModel).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

RowLayout {
    id: row
    readonly property ChannelNameEditorModel editor: nameModel
    ChannelNameEditorModel { id: nameModel }
    spacing: Metrics.dp(5)

    Label {
        Layout.preferredWidth: Metrics.dp(40)
        text: "Name:"
        font.pixelSize: Metrics.dp(15)
    }
    TextValueField {
        id: name
        objectName: "channelName"
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(35)
        font.pixelSize: Metrics.dp(15)
        text: nameModel.name
        onTextEdited: nameModel.set_name(name.text)
    }
}
