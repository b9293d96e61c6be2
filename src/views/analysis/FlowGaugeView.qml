import QtQuick
import QtQuick.Controls
import Velquist

// The grouped layout: the rows in a vertically scrolling view with the scroll bar on the left, and the
// "Add gauge group" button under them.
FlowGaugeViewBase {
    id: page
    ZoomScrollView {
        id: scroll
        objectName: "scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: rows.height
        boundsBehavior: contentHeight > height ? Flickable.DragOverBounds : Flickable.StopAtBounds
        Rectangle { anchors.fill: parent; z: -2; color: ColorScheme.darkBackground }
        // On the left: held by the page, not by the view, which would place it at its right edge itself.
        ScrollBar.vertical: ScrollBar {
            objectName: "page_scroll_bar"
            parent: page
            z: 1
            anchors.left: scroll.left
            anchors.top: scroll.top
            anchors.bottom: scroll.bottom
            width: Metrics.dp(15)
            policy: scroll.contentHeight > scroll.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        Item {
            id: rows
            objectName: "rows_container"
            width: scroll.width
            height: implicitHeight
            Rectangle {
                objectName: "rows_background"
                z: -1
                width: parent.width
                height: Math.max(0, parent.height - Metrics.dp(58) - Metrics.dp(50))
                color: "black"
            }
            Item {
                objectName: "add_button_box"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: Metrics.dp(50)
                height: Metrics.dp(58)
                Button {
                    objectName: "add_gauge_group"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    height: Metrics.dp(43)
                    enabled: !page.locked
                    opacity: page.locked ? 0 : 1
                    font.family: "Roboto"
                    font.pixelSize: Metrics.dp(18)
                    text: "+  Add gauge group"
                    onClicked: page.add_gauge_group()
                }
            }
        }
    }
}
