import QtQuick
import Velquist

// The option button a gauge hands to its host: it vanishes completely when the host fades its option bar.
IconButton {
    faded_alpha: 0
}
