import QtQuick
import Velquist

// The bitmap gauge: the picture is drawn by the gauge itself. A touch on it holds back resampling until
// it ends; the touch goes on to the host as usual.
BitmapGaugeBase {
    id: gauge
    PointHandler {
        grabPermissions: PointerHandler.TakeOverForbidden
        onActiveChanged: active ? gauge.touch_down() : gauge.touch_up()
    }
}
