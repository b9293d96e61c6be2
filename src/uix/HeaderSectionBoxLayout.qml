import QtQuick
import Velquist

// A section heading box: the medium ground over the section's translucent one.
SectionBoxLayout {
    background: Item {
        Rectangle { anchors.fill: parent; color: ColorScheme.darkBackgroundTranslucent }
        Rectangle { anchors.fill: parent; color: ColorScheme.mediumBackground }
    }
}
