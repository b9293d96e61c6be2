// The "Channel" row of a channel editor over a ChannelNameSelectorModel: the known names and a cog that
// opens the "Customize Channel" dialog (the whole channel editor, or the name-only one).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

RowLayout {
    id: row
    property ChannelNameSelectorModel model: null
    spacing: 0

    Label {
        Layout.preferredWidth: row.width * 0.4
        Layout.minimumWidth: row.width * 0.4
        text: "Channel"
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        rightPadding: Metrics.dp(5)
    }
    FitComboBox {
        id: names
        objectName: "chan_id"
        Layout.minimumWidth: Metrics.dp(100)
        Layout.fillWidth: true
        model: row.model ? row.model.spinner.values : []
        displayText: row.model ? row.model.spinner.text : ""
        currentIndex: row.model ? row.model.spinner.values.indexOf(row.model.spinner.text) : -1
        onActivated: function (index) { row.model.select(row.model.spinner.values[index]) }
    }
    Item {
        Layout.preferredWidth: Metrics.dp(40)
        Layout.preferredHeight: Metrics.dp(40)
        TouchRippleIconButton {
            objectName: "customize"
            anchors.centerIn: parent
            icon: "cog"
            glyph_size: Metrics.dp(32)
            enabled: row.model !== null && row.model.has_channel
            onReleased: row.customize()
        }
    }

    function customize() {
        const full = row.model.full_editor
        const content = (full ? fullEditor : nameEditor).createObject(null)
        content.editor.attach(row.model)
        const dialog = AlertView.editor_popup("Customize Channel", content, function (save) {
            if (save)
                row.model.customize_saved()
            dialog.dismiss()
        }, { size: [Metrics.dp(450), Metrics.dp(full ? 400 : 200)], ok_label: "SAVE" })
    }

    Component { id: fullEditor; ChannelEditor {} }
    Component { id: nameEditor; ChannelNameEditor {} }
}
