// The "Sample Rate" row of a channel editor over a SampleRateSelectorModel.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

RowLayout {
    id: row
    property SampleRateSelectorModel model: null
    spacing: Metrics.dp(5)

    Label {
        Layout.fillWidth: true
        text: "Sample Rate"
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
    }
    BoundMappedSpinner {
        objectName: "sr"
        Layout.preferredWidth: Metrics.dp(145)
        mapping: row.model ? row.model.spinner : null
        onPicked: function (text) { row.model.select(text) }
    }
}
