// A recycled list that scrolls vertically only: a drag along the other axis goes to the rows at once
// (Flickable leaves a move it cannot scroll to the items below it) instead of waiting for a time-out.
import QtQuick
import Velquist

ListView {
    flickableDirection: Flickable.VerticalFlick
    pressDelay: 0
    clip: true
}
