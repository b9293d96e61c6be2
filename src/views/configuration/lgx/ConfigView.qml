// The configuration screen: the tab panel (Setup, App Preferences, then one tab per configuration area
// of the connected logger, each built when first shown) over the Open/Save/Read/Write bar.
// ConfigViewModel decides what is shown; this file only lays it out.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: screen
    objectName: "config_view"

    readonly property ConfigViewModel model: configModel

    ConfigViewModel { id: configModel }

    onVisibleChanged: if (visible) configModel.on_enter()

    // The field with the keyboard stays in view when the tab's area shrinks (a smaller window): each
    // scrolling view around it scrolls as far as it must, the innermost first. Done
    // once the window has laid the change out (after its polish, before the frame is drawn), when the views
    // inside the tab have their new heights too.
    property bool _focus_check_due: false
    Connections {
        target: screen.Window.window
        enabled: screen._focus_check_due
        function onAfterAnimating() {
            screen._focus_check_due = false
            screen.keep_focus_in_view()
        }
    }
    function keep_focus_in_view() {
        const field = screen.Window.activeFocusItem
        if (!field)
            return
        for (let view = field.parent; view && view !== screen; view = view.parent) {
            if (!(view instanceof Flickable))
                continue
            const r = field.mapToItem(view, 0, 0, field.width, field.height)
            let move = 0
            if (r.y + r.height > view.height)
                move = r.y + r.height - view.height
            if (r.y + move < 0)
                move = -r.y
            const last = view.originY + Math.max(0, view.contentHeight - view.height)
            view.contentY = Math.max(view.originY, Math.min(last, view.contentY + move))
        }
    }

    // The model keeps the tab in view while its list changes, and says which it is.
    Connections {
        target: configModel
        function onCurrent_index_changed() {
            if (bar.currentIndex !== configModel.current_index)
                bar.currentIndex = configModel.current_index
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: bar
            objectName: "config_tab_bar"
            Layout.fillWidth: true
            // More tabs than fit: the strip scrolls by drag and by wheel, starts at its first tab and
            // brings the chosen tab wholly into view; it never pulls the view back on its own.
            contentItem: ListView {
                id: strip
                objectName: "config_tab_strip"
                model: bar.contentModel
                currentIndex: bar.currentIndex
                spacing: bar.spacing
                orientation: ListView.Horizontal
                clip: true
                // The tab bar makes every tab button as its row is listed, where the strip has not placed it:
                // the strip places them all (a few dozen at most), so a listed row never leaves a label
                // lying over the first tabs until the strip is scrolled.
                cacheBuffer: 100000
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.HorizontalFlick
                interactive: contentWidth > width
                highlightRangeMode: ListView.NoHighlightRange
                highlightFollowsCurrentItem: true
                highlightMoveDuration: 250
                highlightResizeDuration: 0
                highlight: Item {
                    z: 2
                    Rectangle {
                        height: 2
                        width: parent.width
                        y: parent.height - height
                        color: bar.Material.accentColor
                    }
                }
                onCurrentIndexChanged: Qt.callLater(strip.show_current)
                function show_current() {
                    if (currentIndex >= 0)
                        positionViewAtIndex(currentIndex, ListView.Contain)
                }
                // A mouse wheel turns vertically: either direction moves the strip sideways.
                WheelHandler {
                    objectName: "config_tab_strip_wheel"
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: function (event) {
                        const d = Math.abs(event.angleDelta.x) > Math.abs(event.angleDelta.y)
                                ? event.angleDelta.x : event.angleDelta.y
                        const step = -d / 120 * Metrics.dp(114)
                        const last = Math.max(0, strip.contentWidth - strip.width)
                        strip.contentX = Math.max(strip.originX, Math.min(strip.originX + last, strip.contentX + step))
                        event.accepted = true
                    }
                }
            }
            // Rows come and go where the list changes: the tabs that stay keep their buttons.
            Repeater {
                model: configModel.tab_model
                TabButton {
                    required property ConfigTab tab
                    objectName: "config_tab_" + tab.title
                    text: tab.title
                    width: implicitWidth
                }
            }
            onCurrentIndexChanged: configModel.on_tab_switch(currentIndex)
        }

        // The tabs' bodies, the chosen one shown. Each fills the area by itself: a stack layout sizes only the
        // body it shows as it lays out, and missed one listed afresh while chosen (the logger's tabs listed again
        // after a file was opened), which stayed empty until another tab was chosen and back.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The tabs that stay keep their views (a fixed tab's is a whole form).
            Repeater {
                model: configModel.tab_model
                Item {
                    id: body
                    required property ConfigTab tab
                    required property int index
                    objectName: "config_tab_body_" + tab.title
                    anchors.fill: parent
                    visible: index === bar.currentIndex
                    clip: true
                    // What the number fields of a logger's tab hold back, whether the tab is shown or not:
                    // Write and Save wait on it.
                    HeldRefusals {
                        id: held
                        // The tab it reported under, for when the tab goes.
                        property string reported_as: ""
                        root: body.tab && !body.tab.fixed ? body : null
                        forget_when_hidden: false
                        onHeldChanged: {
                            reported_as = body.tab ? body.tab.title : reported_as
                            configModel.set_tab_fields_held(reported_as, held.held)
                        }
                    }
                    Component.onDestruction: {
                        if (held.held !== "" && configModel)
                            configModel.set_tab_fields_held(held.reported_as, "")
                    }
                    // The tab ends above the button bar: it fills its area, and a tab that needs more
                    // room than the area has scrolls as a whole.
                    Flickable {
                        id: scroller
                        objectName: "config_tab_scroller_" + body.tab.title
                        anchors.fill: parent
                        contentWidth: width
                        contentHeight: Math.max(height, loader.item ? loader.item.implicitHeight : 0)
                        boundsBehavior: Flickable.StopAtBounds
                        flickableDirection: Flickable.VerticalFlick
                        interactive: contentHeight > height + 0.5
                        onHeightChanged: if (body.visible) screen._focus_check_due = true
                        ScrollBar.vertical: ScrollBar {
                            id: tabBar
                            policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                        }
                        Loader {
                            id: loader
                            // Left of the scroll bar's place, so the bar of a tall tab lies over none of its
                            // right-hand controls (a fixed width: the tab's height cannot move it).
                            width: scroller.width - tabBar.width
                            height: scroller.contentHeight
                            // Built ahead, hidden, a view is made a slice at a time between the window's
                            // events (a fixed tab's is a whole form); shown, what is left is made at once.
                            // The mode is chosen at each load rather than bound to the screen's visibility: a
                            // loader turned synchronous while the view's file is still being read makes the
                            // view without the model handed to setSource.
                            property var content: body.tab ? body.tab.content : null
                            function reload() {
                                scroller.contentY = 0
                                // What was under way ends first, so the change of mode starts nothing.
                                loader.source = ""
                                loader.asynchronous = !screen.visible
                                if (loader.content)
                                    loader.setSource(body.tab.view_url, { model: loader.content })
                            }
                            // The tab's view replaces whatever the area showed once the tab is built.
                            onContentChanged: reload()
                            Component.onCompleted: reload()
                            // Shown while its view is still being made: the view is made at once, with its model.
                            Connections {
                                target: screen
                                function onVisibleChanged() {
                                    if (screen.visible && loader.status === Loader.Loading)
                                        loader.reload()
                                }
                            }
                        }
                    }
                }
            }
        }

        ConfigButtonBar {
            id: buttonBar
            objectName: "config_button_bar"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            shown: configModel.button_bar_shown
            write_stale: configModel.writeStale
            fields_held: configModel.fields_held
            onOn_open_config: configModel.openConfig()
            onOn_save_config: configModel.saveConfig()
            onOn_read_config: configModel.readConfig()
            onOn_write_config: configModel.writeConfig()
        }
    }
}
