import QtQuick
import Velquist

// A multi-channel picker tab.
MultiChannelSelectionViewBase {
    id: view
    ChannelPickerList { anchors.fill: parent; picker: view }
}
