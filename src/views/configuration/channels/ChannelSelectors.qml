// The "Configuration" column of a channel editor: a header, then the name and sample-rate selectors.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: column
    property BaseChannelView model: null
    property string header: "Configuration"
    default property alias _extra: extra.data
    spacing: Metrics.dp(5)

    Label {
        Layout.fillWidth: true
        text: column.header
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
    }
    ChannelNameSelectorView {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(40)
        model: column.model ? column.model.chan_id : null
    }
    SampleRateSelectorView {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(40)
        model: column.model ? column.model.sr : null
    }
    ColumnLayout {
        id: extra
        Layout.fillWidth: true
        spacing: Metrics.dp(5)
    }
    Item { Layout.fillHeight: true }
}
