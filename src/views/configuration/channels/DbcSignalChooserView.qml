// The "Import DBC" dialog's content (DbcSignalChooser): ALL and NONE, the count chosen against the free
// CAN channel slots, what the file holds that cannot be mapped, and the file's signals with their frames,
// each with its check box.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: chooser
    objectName: "dbc_signal_chooser"
    property DbcSignalChooser model: null
    spacing: Metrics.dp(5)

    RowLayout {
        Layout.fillWidth: true
        spacing: Metrics.dp(10)
        Button {
            objectName: "dbc_select_all"
            text: "All"
            onClicked: chooser.model.select_all()
        }
        Button {
            objectName: "dbc_select_none"
            text: "None"
            onClicked: chooser.model.select_none()
        }
        Label {
            objectName: "dbc_chosen_count"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideLeft
            text: chooser.model ? chooser.model.count_text : ""
            // More chosen than the logger has slots for: IMPORT waits until the choice fits.
            color: chooser.model && chooser.model.over_slots ? ColorScheme.alert : Material.foreground
        }
    }
    Label {
        objectName: "dbc_refused"
        Layout.fillWidth: true
        visible: text !== ""
        text: chooser.model ? chooser.model.refused_text : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 5
        elide: Text.ElideRight
        font.pixelSize: Metrics.sp(11)
        color: ColorScheme.secondaryText
    }
    ListView {
        id: list
        objectName: "dbc_signals"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: chooser.model
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: row
            required property int index
            required property string name
            required property string frame
            required property bool checked
            width: list.width
            height: Metrics.dp(40)
            CheckBox {
                id: check
                objectName: "dbc_signal_" + row.index
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                checked: row.checked
                onToggled: {
                    const wanted = checked
                    // The box shows the model's state.
                    checked = Qt.binding(function () { return row.checked })
                    chooser.model.set_checked(row.index, wanted)
                }
            }
            Label {
                anchors.left: check.right
                anchors.right: frame_label.left
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: row.name
            }
            Label {
                id: frame_label
                anchors.right: parent.right
                anchors.rightMargin: Metrics.dp(15)
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width * 0.45
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: ColorScheme.secondaryText
                text: row.frame
            }
        }
    }
}
