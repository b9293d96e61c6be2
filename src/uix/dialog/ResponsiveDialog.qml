// A modal dialog with a title, one content item and a right-aligned row of flat text buttons.
// buttons, write: an ordered mapping from button text to callback (an object, or a list of
// [text, callback] pairs); the buttons are appended to the row. buttons, read: the button items of the
// latest assignment. A released button calls the callback recorded under its text, with the button.
// A content with a `focus_item` has it take the keyboard, its text selected, when the dialog opens; its
// signal submitted() (Enter in its field), or Enter that nothing in the dialog takes, presses the button
// named by `default_button`.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ResponsiveDialogBase {
    id: dialog

    // The content item; assigning null keeps the current content.
    property Item content: null
    property var buttons: []
    // The text of the button the content's submitted() presses; empty: none.
    property string default_button: ""

    // A content that says what height shows it whole (a message) has the dialog grow to it.
    needed_height: _content && _content.needed_height !== undefined && _content.needed_height > 0
                   ? topPadding + bottomPadding + (title_label.visible ? title_label.implicitHeight : 0)
                     + buttons_container.implicitHeight + _content.needed_height
                   : 0

    readonly property alias content_container: content_container
    readonly property alias buttons_container: buttons_container

    property var _callbacks: ({})
    property var _callback_order: []
    property var _last_widgets: []
    property Item _content: null
    property bool _assigning: false

    onContentChanged: {
        if (content === null) {
            if (_content !== null)
                content = _content
            return
        }
        if (_content !== null && _content !== content)
            _content.parent = null
        if (_content !== null && _content !== content && _content.submitted !== undefined)
            _content.submitted.disconnect(_submit)
        _content = content
        content.parent = content_container
        content.anchors.fill = content_container
        if (content.submitted !== undefined)
            content.submitted.connect(_submit)
    }

    function _submit() {
        if (!dialog.opened || default_button === "")
            return
        for (const b of _last_widgets) {
            if (b.text === default_button && b.enabled) {
                _release(b)
                return
            }
        }
    }

    // The field's old text is selected, so what is typed replaces it, as in every editor.
    onOpened: {
        if (content && content.focus_item) {
            content.focus_item.forceActiveFocus(Qt.PopupFocusReason)
            if (typeof content.focus_item.selectAll === "function")
                content.focus_item.selectAll()
        }
    }
    // Enter that nothing in the dialog took (a message, a form without a field that answers it) presses
    // the default button as well.
    onAccept_key: _submit()

    onButtonsChanged: {
        if (_assigning)
            return
        const mapping = buttons
        _assigning = true
        buttons = _add_buttons(mapping)
        _assigning = false
    }

    function _entries(mapping) {
        if (!mapping)
            return []
        if (Array.isArray(mapping))
            return mapping.map(e => Array.isArray(e) ? e : [e.text, e.callback])
        return Object.keys(mapping).map(k => [k, mapping[k]])
    }

    function _record(text, callback) {
        if (!(text in _callbacks))
            _callback_order.push(text)
        _callbacks[text] = (typeof callback === "function") ? callback : function () {}
    }

    function _add_buttons(mapping) {
        const widgets = []
        for (const [text, callback] of _entries(mapping)) {
            const b = button_component.createObject(buttons_container, { text: text })
            _record(text, callback)
            widgets.push(b)
        }
        _last_widgets = widgets
        return widgets
    }

    function _release(button) {
        const cb = _callbacks[button.text]
        if (cb)
            cb(button)
    }

    function set_button_callback(button_text, callback) {
        if (!(button_text in _callbacks)) {
            const names = _callback_order.map(t => "'" + t + "'").join(", ")
            throw new Error("No buttons match the specified text. Available buttons: [" + names + "]")
        }
        _record(button_text, callback)
    }

    function clear_buttons() {
        for (let i = buttons_container.children.length - 1; i >= 0; --i) {
            const c = buttons_container.children[i]
            c.parent = null
            c.destroy()
        }
        _callbacks = {}
        _callback_order = []
        _last_widgets = []
        _assigning = true
        buttons = []
        _assigning = false
    }

    // Text of each button of the latest assignment -> {button, callback}.
    function buttons_and_callbacks() {
        const out = {}
        for (const b of _last_widgets)
            out[b.text] = { button: b, callback: _callbacks[b.text] }
        return out
    }

    Item {
        id: content_container
        objectName: "content_container"
        Layout.fillWidth: true
        Layout.fillHeight: true
    }

    RowLayout {
        id: buttons_container
        objectName: "buttons_container"
        Layout.alignment: Qt.AlignRight
        spacing: Metrics.dp(10)
    }

    Component {
        id: button_component
        Button {
            id: btn
            flat: true
            objectName: "dialogButton_" + text
            font.pixelSize: Metrics.dp(15)
            contentItem: Text {
                text: Markup.rich(btn.text)
                textFormat: Text.RichText
                font: btn.font
                color: btn.enabled ? Material.accentColor : Material.hintTextColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog._release(btn)
        }
    }
}
