// The dropdown menu of every view. items: a list of rows, each {viewclass ("IconListItem",
// "OneLineListItem" or "TextureIcon"), text, icon, texture, height, on_release, disabled}; caller: the
// item it opens from. state is "closed" or "open"; forced_height (0: none) sets a minimum height for the
// next opening and, while open, resizes the menu at once with its top edge kept. Escape, a touch outside
// and the caller's screen being left close it.
// Events: aboutToShow (pre-open), opened (open, after the opening animation), closed (dismiss).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Popup {
    id: menu

    property var items: []
    property Item caller: null
    property real width_mult: 1
    property string position: "auto"
    property real border_margin: Metrics.dp(4)
    property color background_color: "#212121"
    property int opening_time: 200
    property int opening_transition: Easing.OutCubic
    property real forced_height: 0
    property string state: "closed"
    property bool scroll_bar: false
    property var _geometry: null

    function dismiss() { close() }

    function _rows_height() {
        let h = 0
        for (const it of items || [])
            h += it.height !== undefined ? it.height : Metrics.dp(48)
        return h
    }

    function _compute() {
        const win = caller && caller.Window.window
        if (!caller || !win)
            throw new Error("FixedMDDropdownMenu: the caller is not shown in a window")
        const c = caller.mapToItem(null, 0, 0, caller.width, caller.height)
        _geometry = DropdownLayout.compute(c, Qt.size(caller.Window.width, caller.Window.height), _rows_height(),
                                           width_mult, border_margin, forced_height, position)
        scroll_bar = _geometry.scroll_bar
    }

    // Before each opening: where it starts and where it goes.
    function _prepare() {
        _compute()
        const p = parent
        const start = p ? p.mapFromItem(null, _geometry.start.x, _geometry.start.y) : _geometry.start
        x = start.x
        y = start.y
        width = 0
        height = 0
    }

    onForced_heightChanged: {
        if (state !== "closed") {
            const r = DropdownLayout.forced_resize(Qt.rect(x, y, width, height), forced_height)
            height = r.height
        }
    }
    onAboutToShow: {
        _prepare()
        // Escape (newest handler first) and the caller's screen or dialog going close it.
        PopupScope.shown(menu, caller, true)
    }
    onOpened: state = "open"
    onAboutToHide: {
        state = "closed"
        PopupScope.hidden(menu)
    }
    onClosed: PopupScope.hidden(menu)
    Component.onDestruction: PopupScope.hidden(menu)

    padding: 0
    modal: false
    focus: true
    closePolicy: Popup.CloseOnPressOutside
    Material.theme: Material.Dark

    enter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "x"; duration: menu.opening_time; easing.type: menu.opening_transition
                to: menu.parent ? menu.parent.mapFromItem(null, menu._geometry.target.x, 0).x : menu._geometry.target.x
            }
            NumberAnimation {
                property: "y"; duration: menu.opening_time; easing.type: menu.opening_transition
                to: menu.parent ? menu.parent.mapFromItem(null, 0, menu._geometry.target.y).y : menu._geometry.target.y
            }
            NumberAnimation { property: "width"; duration: menu.opening_time; easing.type: menu.opening_transition; to: menu._geometry.target.width }
            NumberAnimation { property: "height"; duration: menu.opening_time; easing.type: menu.opening_transition; to: menu._geometry.target.height }
            NumberAnimation { property: "opacity"; duration: menu.opening_time; from: 0; to: 1 }
        }
    }

    background: Rectangle {
        color: menu.background_color
        radius: Metrics.dp(4)
    }

    contentItem: ListView {
        id: rows
        objectName: "dropdownRows"
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: menu.items
        ScrollBar.vertical: ScrollBar {
            width: menu.scroll_bar ? Metrics.dp(10) : 0
            visible: menu.scroll_bar
            policy: ScrollBar.AsNeeded
        }
        delegate: Loader {
            required property var modelData
            width: rows.width
            height: modelData.height !== undefined ? modelData.height : Metrics.dp(48)
            sourceComponent: modelData.viewclass === "IconListItem" ? icon_row
                             : modelData.viewclass === "TextureIcon" ? texture_row : text_row
            onLoaded: {
                // Shown as written ("/dev/video0", a look's value): an '&' marks no mnemonic where the
                // row's own label draws it; the icon row draws its text itself.
                item.text = modelData.viewclass === "IconListItem" ? modelData.text || ""
                                                                   : Markup.as_written(modelData.text || "")
                if (item.icon_name !== undefined)
                    item.icon_name = modelData.icon || ""
                if (modelData.text_color !== undefined && item.text_color !== undefined)
                    item.text_color = modelData.text_color
                if (item.texture !== undefined)
                    item.texture = modelData.texture || null
                item.enabled = !modelData.disabled
                item.clicked.connect(function () {
                    if (typeof modelData.on_release === "function")
                        modelData.on_release()
                })
            }
        }
    }

    Component { id: icon_row; IconListItem {} }
    Component { id: text_row; ItemDelegate {} }
    Component { id: texture_row; TextureIcon {} }
}
