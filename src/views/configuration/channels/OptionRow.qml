// A labelled option of a channel editor: the label left, a drop-down over a spinner model right.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

RowLayout {
    id: row
    property string label_text: ""
    property MappedSpinnerModel mapping: null
    property alias spinner_name: spinner.objectName
    signal picked(string text)
    spacing: Metrics.dp(5)

    Label {
        Layout.fillWidth: true
        text: row.label_text
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    BoundMappedSpinner {
        id: spinner
        Layout.preferredWidth: Metrics.dp(145)
        mapping: row.mapping
        onPicked: function (text) { row.picked(text) }
    }
}
