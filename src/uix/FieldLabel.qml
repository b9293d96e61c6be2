import QtQuick
import Velquist

// The label of a form field: 20 sp, its text kept to its own width.
BaseFieldLabel {
    font.pixelSize: Metrics.sp(20)
}
