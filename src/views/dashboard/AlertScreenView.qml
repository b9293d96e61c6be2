import QtQuick
import QtQuick.Shapes
import Velquist

// One alert: the upper half holds the shape and the message, the lower half the NO (only for a question)
// and OK/YES buttons. The message is plain text: an alert's text is never read as markup.
Item {
    id: root
    property AlertScreen screen: null
    Rectangle {
        anchors.fill: parent
        color: root.screen ? root.screen.background_color : "transparent"
    }
    Item {
        id: area
        objectName: "message_area"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: parent.height / 2
        function sync() { if (root.screen) root.screen.set_message_area(width, height) }
        onWidthChanged: sync()
        onHeightChanged: sync()
        Connections {
            target: root
            function onScreenChanged() { area.sync() }
        }
        Component.onCompleted: sync()
        Shape {
            objectName: "alert_shape"
            anchors.fill: parent
            visible: root.screen !== null && root.screen.shape_vertices.length > 0
            ShapePath {
                strokeWidth: -1
                fillColor: root.screen ? root.screen.shape_color : "transparent"
                // The vertices are measured from the area's lower left corner.
                PathPolyline {
                    path: {
                        const pts = []
                        const v = root.screen ? root.screen.shape_vertices : []
                        for (let i = 0; i < v.length; ++i) pts.push(Qt.point(v[i].x, area.height - v[i].y))
                        if (v.length > 0) pts.push(Qt.point(v[0].x, area.height - v[0].y))
                        return pts
                    }
                }
            }
        }
        FieldLabel {
            objectName: "alert_message"
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            font.pixelSize: Math.max(1, Math.min(Metrics.dp(90), area.height))
            text: root.screen ? root.screen.message : ""
            color: Qt.rgba(1, 1, 1, root.screen ? root.screen.message_alpha : 1)
        }
    }
    Item {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: parent.height / 2
        Text {
            objectName: "alert_no"
            visible: root.screen !== null && root.screen.no_shown
            width: visible ? parent.width / 2 : 0
            height: parent.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: "Font Awesome 5 Free"
            font.styleName: "Solid"
            font.pixelSize: Math.max(1, height * 0.6)
            color: "white"
            text: "\uf00d"
            TapHandler { onTapped: root.screen.on_no() }
        }
        Text {
            objectName: "alert_ok"
            x: root.screen !== null && root.screen.no_shown ? parent.width / 2 : 0
            width: parent.width - x
            height: parent.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: "Font Awesome 5 Free"
            font.styleName: "Solid"
            font.pixelSize: Math.max(1, height * 0.6)
            color: "white"
            text: "\uf00c"
            TapHandler { onTapped: root.screen.on_ok_yes() }
        }
    }
}
