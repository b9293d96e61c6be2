import QtQuick
import Velquist

// A single-channel picker tab.
SingleChannelSelectionViewBase {
    id: view
    ChannelPickerList { anchors.fill: parent; picker: view }
}
