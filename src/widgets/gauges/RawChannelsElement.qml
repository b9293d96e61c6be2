import QtQuick
import QtQuick.Controls
import Velquist

// One lap's column of the raw channels gauge: the channels flowing left to right and top to bottom in
// a vertically scrolling area, and the lap's title below (hidden when the gauge shows a single lap).
RawChannelsElementBase {
    id: element
    readonly property int _columns: parent ? parent.children.length : 1
    width: parent ? (parent.width - (parent.spacing || 0) * (_columns - 1)) / Math.max(1, _columns) : 0
    height: parent ? parent.height : 0

    readonly property bool _simple: simple_view === true
    readonly property real _title_height: _simple ? 0 : Metrics.dp(20)

    Flickable {
        id: scroller
        objectName: "raw_channels_scroll"
        x: Metrics.dp(1)
        width: element.width - Metrics.dp(2)
        height: Math.max(0, element.height - element._title_height)
        clip: true
        contentWidth: width
        contentHeight: flow.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Flow {
            id: flow
            width: scroller.width
            padding: Metrics.dp(5)
            topPadding: Metrics.dp(10)
            bottomPadding: Metrics.dp(10)
            Repeater {
                model: element.items
                delegate: RawChannelItem {
                    title: model.title
                    value: model.value
                    value_align: element.value_align
                    label_color: element.label_color
                }
            }
        }
    }

    Rectangle {
        objectName: "raw_channels_title"
        x: Metrics.dp(1)
        y: element.height - height
        width: element.width - Metrics.dp(2)
        height: element._title_height
        visible: !element._simple
        color: ColorScheme.mediumBackground
        Label {
            anchors.fill: parent
            text: element._simple ? "" : element.title
            color: element.label_color
            font.pixelSize: Math.max(1, Math.min(Metrics.dp(20), 0.9 * parent.height))
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
}
