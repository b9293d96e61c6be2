// The editor of one channel: its sample rate and its name (BaseChannelView).
import QtQuick
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: editor
    property BaseChannelView model: null
    spacing: Metrics.dp(5)

    SampleRateSelectorView {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(40)
        model: editor.model ? editor.model.sr : null
    }
    ChannelNameSelectorView {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(40)
        model: editor.model ? editor.model.chan_id : null
    }
}
