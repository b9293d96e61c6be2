import QtQuick
import QtQuick.Controls
import Velquist

// One track row: a small map of the track, its full name, its country flag over its length, and the
// selection glyph. A press goes to the browser, which keeps the selection.
Item {
    id: root
    objectName: "track_row"
    property var parent_manager: null   // receives press_row(index)
    property var row: ({})              // a row of the browser
    property bool interactive: true
    readonly property bool selected: row.selected === true
    readonly property bool selectable: row.selectable !== false
    readonly property color fill_color: selected ? KitTheme.accent_color
                                                 : (hover.hovered ? KitTheme.items_bg_hover_color : KitTheme.items_bg_color)
    // Texts in the scheme's colour that reads on the accent fill of a selected row.
    readonly property color text_color: selected ? ColorScheme.text_on(fill_color) : "#d4d4d4"
    height: Metrics.dp(100)

    HoverHandler { id: hover; enabled: root.interactive }
    TapHandler {
        enabled: root.interactive
        onTapped: if (root.parent_manager) root.parent_manager.press_row(root.row.index)
    }
    RoundedRect {
        anchors.fill: parent
        rect_color: root.fill_color
    }
    Row {
        anchors { fill: parent; leftMargin: Metrics.dp(10); rightMargin: Metrics.dp(10); topMargin: Metrics.dp(6); bottomMargin: Metrics.dp(6) }
        spacing: Metrics.dp(5)
        RaceTrackView {
            objectName: "track_row_map"
            width: Metrics.dp(80)
            height: Metrics.dp(80)
            anchors.verticalCenter: parent.verticalCenter
            simplified_view: true
            // The theme's primary colour would vanish on the row's dark background.
            track_color: "#d4d4d4"
            track: root.row.track || ({})
        }
        Text {
            objectName: "track_row_name"
            width: parent.width - Metrics.dp(80) - Metrics.dp(60) - Metrics.dp(30) - 3 * parent.spacing
            height: parent.height
            leftPadding: Metrics.dp(10)
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: Metrics.dp(16)
            color: root.text_color
            text: root.row.name || ""
        }
        Column {
            width: Metrics.dp(60)
            anchors.verticalCenter: parent.verticalCenter
            Image {
                objectName: "track_row_flag"
                width: parent.width
                height: Metrics.dp(45)
                fillMode: Image.PreserveAspectFit
                source: root.row.flag_source || ""
                visible: status === Image.Ready
            }
            Text {
                objectName: "track_row_length"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Metrics.dp(15)
                color: root.text_color
                text: root.row.length || ""
            }
        }
        Text {
            objectName: "track_row_icon"
            width: root.selectable ? Metrics.dp(30) : Metrics.dp(20)
            height: Metrics.dp(30)
            anchors.verticalCenter: parent.verticalCenter
            font.family: MdIcons.family
            font.pixelSize: Metrics.dp(30)
            color: root.selected ? root.text_color : AppTheme.default_items_icon_color
            text: root.selectable ? MdIcons.glyph(root.selected ? "check" : "plus")
                                  : (root.interactive ? MdIcons.glyph("chevron-right") : "")
        }
    }
}
