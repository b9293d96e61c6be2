import QtQuick
import QtQuick.Controls.Material
import Velquist

// The laps fly-in's list: one accordion item per chosen session, titled with its name; the expanded
// item shows the edit and remove buttons and a check row per lap. The centred message shows while no
// session is listed, or what the session store is doing while it opens.
Item {
    id: list
    property SessionListViewModel model: null
    readonly property real title_height: Metrics.dp(36)
    readonly property real item_height: Metrics.sp(40)

    Label {
        objectName: "session_list_message"
        anchors.centerIn: parent
        width: parent.width - Metrics.dp(12)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: list.model ? list.model.message : ""
        color: Material.foreground
    }

    Flickable {
        id: scroll
        objectName: "session_list_scroll"
        anchors.fill: parent
        contentHeight: column.height
        clip: true
        // The wheel moves the list the kit's step a notch and stops at its ends: what lies beneath the
        // panel never moves with it.
        WheelHandler {
            target: null
            onWheel: (event) => {
                const end = Math.max(0, scroll.contentHeight - scroll.height)
                scroll.contentY = Math.max(0, Math.min(end, scroll.contentY - event.angleDelta.y / 120 * Metrics.dp(114)))
                event.accepted = true
            }
        }
        Column {
            id: column
            width: parent.width
            Repeater {
                model: list.model ? list.model.items : []
                delegate: Column {
                    id: session_item
                    required property var modelData
                    objectName: "session_item_" + modelData.item_id
                    width: column.width
                    Rectangle {
                        objectName: "session_title"
                        width: parent.width
                        height: list.title_height
                        color: session_item.modelData.collapsed ? KitTheme.primary_dark : KitTheme.primary_color
                        border.color: KitTheme.background_color
                        Label {
                            anchors.fill: parent
                            anchors.leftMargin: Metrics.dp(6)
                            anchors.rightMargin: Metrics.dp(6)
                            text: session_item.modelData.title
                            elide: Text.ElideMiddle
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 8
                            font.pixelSize: Metrics.dp(14)
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: list.model.set_collapsed(session_item.modelData.item_id, !session_item.modelData.collapsed)
                        }
                    }
                    // Heights follow the item's state, not `visible`: an item taken apart at the end turns
                    // invisible after the list is gone, and must not ask the list then.
                    Item {
                        visible: !session_item.modelData.collapsed
                        width: parent.width
                        height: session_item.modelData.collapsed ? 0 : list.item_height
                        ToolButton {
                            objectName: "edit_session"
                            x: parent.width / 4 - width / 2
                            anchors.verticalCenter: parent.verticalCenter
                            font.family: MdIcons.family
                            font.pixelSize: Metrics.sp(24)
                            text: MdIcons.glyph("square-edit-outline")
                            onClicked: list.model.edit_item(session_item.modelData.item_id)
                        }
                        ToolButton {
                            objectName: "remove_session"
                            x: parent.width * 3 / 4 - width / 2
                            anchors.verticalCenter: parent.verticalCenter
                            font.family: MdIcons.family
                            font.pixelSize: Metrics.sp(24)
                            Material.foreground: KitTheme.primary_color
                            text: MdIcons.glyph("sort-variant-remove")
                            onClicked: list.model.remove_item(session_item.modelData.item_id)
                        }
                    }
                    Label {
                        visible: !session_item.modelData.collapsed && session_item.modelData.rows.length === 0
                        width: parent.width
                        height: session_item.modelData.collapsed || session_item.modelData.rows.length > 0 ? 0 : list.item_height
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: "No Laps"
                    }
                    Repeater {
                        model: session_item.modelData.collapsed ? [] : session_item.modelData.rows
                        delegate: Rectangle {
                            id: lap_row
                            required property var modelData
                            required property int index
                            objectName: "lap_row"
                            width: session_item.width
                            height: list.item_height
                            color: modelData.active ? KitTheme.accent_color : KitTheme.background_light
                            // A tap anywhere on the row chooses the lap, as its check box does.
                            MouseArea {
                                objectName: "lap_row_tap"
                                anchors.fill: parent
                                onClicked: list.model.set_row_checked(session_item.modelData.item_id, lap_row.index,
                                                                      !lap_row.modelData.active)
                            }
                            // Clear of the panel's edge; a long label (a lap of two or three digits,
                            // partial) shrinks to fit rather than run out of the row.
                            Label {
                                objectName: "lap_label"
                                anchors.left: parent.left
                                anchors.leftMargin: Metrics.dp(8)
                                anchors.right: check.left
                                anchors.rightMargin: Metrics.dp(2)
                                anchors.verticalCenter: parent.verticalCenter
                                horizontalAlignment: Text.AlignRight
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: Metrics.dp(9)
                                elide: Text.ElideRight
                                text: lap_row.modelData.label
                                color: lap_row.modelData.active ? ColorScheme.text_on(KitTheme.accent_color) : Material.foreground
                            }
                            CheckBox {
                                id: check
                                objectName: "lap_check"
                                x: parent.width - Metrics.dp(20) - width
                                width: Metrics.dp(40)
                                anchors.verticalCenter: parent.verticalCenter
                                checked: lap_row.modelData.active
                                onToggled: {
                                    const item_id = session_item.modelData.item_id
                                    const row = lap_row.index
                                    const wanted = checked
                                    // The row shows the list's state: a refused check leaves it as it was, an
                                    // accepted one redraws the list (and this row) at once.
                                    checked = Qt.binding(function() { return lap_row.modelData.active })
                                    list.model.set_row_checked(item_id, row, wanted)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
