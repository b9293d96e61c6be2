// A titled popup that closes itself after auto_dismiss_time seconds (10 by default); every touch-down
// that reaches it starts the time again.
import QtQuick
import QtQuick.Controls
import Velquist

Dialog {
    id: view
    property var auto_dismiss_time: 10.0

    function dismiss() { close() }
    function _restart() {
        timer.stop()
        if (auto_dismiss_time !== undefined && auto_dismiss_time !== null) {
            timer.interval = Number(auto_dismiss_time)
            timer.start()
        }
    }

    modal: true
    Component.onCompleted: _restart()
    onAuto_dismiss_timeChanged: _restart()
    onClosed: timer.stop()

    ClockTimer {
        id: timer
        onTriggered: view.dismiss()
    }
    PointerEventWatcher {
        target: view.contentItem
        onPressed_inside: view._restart()
    }
}
