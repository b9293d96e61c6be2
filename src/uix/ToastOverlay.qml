// Shows the texts of the Toast singleton one after another near the bottom of its parent.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: overlay
    anchors.fill: parent
    property var queue: []

    function next() {
        if (queue.length === 0 || box.opacity > 0) return;
        label.text = queue.shift();
        box.opacity = 1;
        timer.restart();
    }

    Connections {
        target: Toast
        function onShown(text) { overlay.queue.push(text); overlay.next(); }
    }

    Rectangle {
        id: box
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Metrics.dp(40)
        width: Math.min(label.implicitWidth + Metrics.dp(32), overlay.width * 0.9)
        height: label.implicitHeight + Metrics.dp(20)
        radius: height / 2
        color: "#E0303030"
        opacity: 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        onOpacityChanged: if (opacity === 0) overlay.next()

        Label {
            id: label
            objectName: "toast_text"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, overlay.width * 0.9 - Metrics.dp(32))
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: Metrics.sp(16)
        }
    }

    Timer {
        id: timer
        interval: 2500
        onTriggered: box.opacity = 0
    }
}
