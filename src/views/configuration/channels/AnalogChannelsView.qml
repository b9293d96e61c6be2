// The "Analog Sensors" tab (AnalogChannelsView): the multi-channel accordion, told its width so the
// items grow when the editors stack their columns.
import QtQuick
import Velquist

MultiChannelConfigView {
    id: tab
    onWidthChanged: if (model) model.set_view_width(width / Metrics.dp(1))
    onModelChanged: if (model) model.set_view_width(width / Metrics.dp(1))
}
