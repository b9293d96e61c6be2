import QtQuick
import Velquist

// An icon button that disappears completely when it fades.
IconButton {
    faded_alpha: 0
}
