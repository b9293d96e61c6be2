// The common dialogs, built on ResponsiveDialog. The AlertView singleton (alert_view.h) owns one
// instance per engine, sets `host` (the window's content item) and forwards its calls here.
// Every function returns the dialog; the answer comes through the callback. Every button of a dialog
// function closes its dialog before it answers, so no caller can leave one open (dialog_popup's buttons
// are the caller's own and get the dialog). Dialogs that a function opens at once are released when
// they have closed; a dialog returned closed (auto_show false) stays until its caller destroys it, so
// it can be opened again.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

QtObject {
    id: impl

    property Item host: null

    readonly property Component dialog_component: Component { ResponsiveDialog {} }
    readonly property Component message_component: Component { MessageLabel {} }
    readonly property Component progress_component: Component { ProgressPopup {} }
    readonly property Component number_component: Component { NumberEditorPopup {} }
    readonly property Component text_input_component: Component { TextInputPopupContent {} }
    readonly property Component timer_component: Component { ClockTimer {} }
    readonly property Component held_component: Component { HeldRefusals {} }
    readonly property Component note_component: Component {
        Label {
            property var text_of: null
            // The dialog's message line: no field's refusal covers it.
            readonly property bool keep_clear: true
            visible: text !== ""
            text: text_of ? text_of() : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ColorScheme.alert
            Layout.alignment: Qt.AlignVCenter
        }
    }

    function dp(v) { return Metrics.dp(v) }
    function _call(cb) {
        if (typeof cb === "function")
            cb.apply(null, Array.prototype.slice.call(arguments, 1))
    }

    function _dialog(props) {
        if (!host)
            throw new Error("AlertView: no window to show the dialog in")
        const d = dialog_component.createObject(host, props)
        return d
    }

    // The AlertView deletes a dialog marked so once it has closed.
    function _release_on_close(d) {
        d.release_on_close = true
    }

    function _open_now(d) {
        _release_on_close(d)
        d.open()
        return d
    }

    function _message(d, msg) {
        d.content = message_component.createObject(d.content_container, { markup: msg === undefined ? "" : String(msg) })
    }

    function choice_popup(title, msg, choices, answer_callback) {
        const d = _dialog({ title: title, size: [dp(400), dp(200)], size_hint: null })
        _message(d, msg)
        d.buttons = (choices || []).map(c => [String(c), function () { d.dismiss(); impl._call(answer_callback, c) }])
        return _open_now(d)
    }

    function confirm_popup(title, msg, answer_callback, auto_show, cancel_text, confirm_text) {
        const d = _dialog({ title: title, size: [dp(400), dp(200)], size_hint: null })
        _message(d, msg)
        d.buttons = [[cancel_text === undefined ? "CANCEL" : cancel_text, function () { d.dismiss(); impl._call(answer_callback, false) }],
                     [confirm_text === undefined ? "OK" : confirm_text, function () { d.dismiss(); impl._call(answer_callback, true) }]]
        d.default_button = confirm_text === undefined ? "OK" : confirm_text
        if (auto_show === undefined || auto_show)
            _open_now(d)
        return d
    }

    // opts: size ([w, h] in pixels, default 500 x 300 dp), hide_ok (false), auto_dismiss_time (none),
    // cancel_label ("CANCEL"), ok_label ("OK"), auto_show (true), ok_enabled (a function of the dialog OK's
    // enabled follows; always enabled by default), note (a function of the text said before the buttons,
    // shown while it is not empty: why OK waits), note_name (its object name), note_width (its widest, in
    // dp; 280 by default). OK also waits while a number field of the content holds only the start of what was
    // typed ("1" of "1,5"; HeldRefusals), saying so in the note when opts.note has nothing to say.
    // size_hint is accepted and ignored: the dialog is always of fixed size.
    function editor_popup(title, content, answer_callback, opts) {
        opts = opts || {}
        let size = opts.size || [dp(500), dp(300)]
        if (Metrics.density >= 2.0 && host)
            size = [Math.min(size[0], host.width), Math.min(size[1], host.height)]
        const d = _dialog({ title: title, size: size, size_hint: null })
        if (content)
            d.content = content
        const buttons = [[opts.cancel_label === undefined ? "CANCEL" : opts.cancel_label,
                          function () { d.dismiss(); impl._call(answer_callback, false) }]]
        if (!opts.hide_ok)
            buttons.push([opts.ok_label === undefined ? "OK" : opts.ok_label,
                          function () { d.dismiss(); impl._call(answer_callback, true) }])
        d.buttons = buttons
        if (!opts.hide_ok)
            d.default_button = opts.ok_label === undefined ? "OK" : opts.ok_label
        _ok_waits(d, opts)
        const t = Number(opts.auto_dismiss_time)
        if (opts.auto_dismiss_time !== undefined && opts.auto_dismiss_time !== null && t > 0) {
            // Runs from the opening; touches do not restart it and no answer is given.
            const timer = timer_component.createObject(d, { interval: t })
            timer.triggered.connect(function () { d.dismiss() })
            d.openedChanged.connect(function () { if (d.opened) timer.start() })
            d.closed.connect(function () { timer.stop() })
        }
        if (opts.auto_show === undefined || opts.auto_show)
            _open_now(d)
        return d
    }

    // OK's enabled bound to opts.ok_enabled and to what the content's number fields hold back, and the note's
    // text first in the row of buttons (editor_popup).
    function _ok_waits(d, opts) {
        if (opts.hide_ok && !opts.note)
            return
        const items = d.buttons
        const held = held_component.createObject(d)
        // Follows the content, which the number editor sets after the dialog is made.
        held.root = Qt.binding(function () { return d.content })
        if (!opts.hide_ok) {
            items[items.length - 1].enabled = Qt.binding(function () {
                return (!opts.ok_enabled || opts.ok_enabled(d)) && held.held === ""
            })
        }
        const text_of = function () {
            const said = opts.note ? opts.note() : ""
            return said !== "" ? said : held.held
        }
        const note = note_component.createObject(d.buttons_container, { text_of: text_of, objectName: opts.note_name || "held_note" })
        note.Layout.maximumWidth = dp(opts.note_width || 280)
        // The buttons are moved after it.
        for (const button of items) {
            button.parent = null
            button.parent = d.buttons_container
        }
    }

    // A dialog with the content and the buttons [[text, callback(dialog)], ...], opened at once.
    // opts: size ([w, h] pixels; 500 x 600 dp by default), default_button (the text of the button Enter
    // presses; none by default).
    function dialog_popup(title, content, buttons, opts) {
        opts = opts || {}
        const d = _dialog({ title: title, size: opts.size || [dp(500), dp(600)], size_hint: null })
        if (content)
            d.content = content
        d.buttons = (buttons || []).map(b => [String(b[0]), function () { impl._call(b[1], d) }])
        if (opts.default_button)
            d.default_button = String(opts.default_button)
        return _open_now(d)
    }

    function ok_popup(title, msg, answer_callback) {
        const d = _dialog({ title: title, size: [dp(400), dp(200)], size_hint: null })
        _message(d, msg)
        d.buttons = [["OK", function () { d.dismiss(); impl._call(answer_callback) }]]
        d.default_button = "OK"
        return _open_now(d)
    }

    function progress_popup(title, msg, answer_callback) {
        const d = _dialog({ title: title, size: [dp(350), dp(250)], size_hint: null })
        d.content = progress_component.createObject(d.content_container, {
            text: msg === undefined ? "" : String(msg),
            dialog_parent: d,
            dismiss_callback: function () { d.dismiss(); impl._call(answer_callback) }
        })
        // Enter presses CLOSE once the work is done and CLOSE is there.
        d.default_button = "CLOSE"
        return _open_now(d)
    }

    function number_editor_popup(title, msg, value, min_value, max_value, precision, input_filter, answer_callback) {
        const size = host ? [Math.min(host.width, dp(300)), Math.min(host.height, dp(200))] : [dp(300), dp(200)]
        // OK answers only with the number shown: it waits while the text is out of range or no number.
        const d = editor_popup(title, null, answer_callback, { size: size, auto_show: false, note_width: 140,
                                                                ok_enabled: function (dialog) { return dialog.content === null || dialog.content.valid } })
        d.content = number_component.createObject(d.content_container, {
            msg: msg === undefined ? "" : String(msg),
            value: Number(value) || 0,
            min_value: min_value,
            max_value: max_value,
            precision: precision || 0,
            input_filter: input_filter || "int"
        })
        d.default_button = "OK"
        return _open_now(d)
    }

    function text_input_popup(title, input, answer_callback, input_filter_type) {
        const d = _dialog({ title: title, size: undefined, size_hint: [1, 1] })
        const content = text_input_component.createObject(d.content_container, {
            text: input === undefined ? "" : String(input),
            input_filter_type: input_filter_type === undefined ? "" : input_filter_type
        })
        d.content = content
        d.buttons = [["CANCEL", function () { d.dismiss(); impl._call(answer_callback, false, content.text) }],
                     ["SAVE", function () { d.dismiss(); impl._call(answer_callback, true, content.text) }]]
        d.default_button = "SAVE"
        return _open_now(d)
    }
}
