// The "Scripting" / "Logs" tab (LuaScriptingModel): the Lua editor (with script storage), the log
// window and the button bar.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    objectName: "scripting_tab"
    property LuaScriptingModel model: null
    readonly property bool wide: width > Metrics.dp(650)
    spacing: Metrics.dp(10)

    // The editor shows the model's script: the tab is usually drawn after its model was filled, so the
    // script it holds is shown as soon as both exist, and again at every later filling. Setting the
    // text is never an edit.
    // Only once the editor is complete: text given to it before that is set again when it completes.
    property bool _completed: false
    function fill_editor() {
        if (!tab._completed || !tab.model || !tab.model.has_script)
            return
        editor._filling = true
        editor.text = tab.model.script
        editor._filling = false
    }
    onModelChanged: fill_editor()
    Component.onCompleted: {
        tab._completed = true
        fill_editor()
    }

    component SquareButton: Rectangle {
        id: button
        signal clicked()
        property string icon: ""
        property string title: ""
        implicitWidth: row.implicitWidth + Metrics.dp(16)
        implicitHeight: Metrics.dp(30)
        color: tap.pressed ? KitTheme.primary_light : KitTheme.primary_color
        Row {
            id: row
            anchors.centerIn: parent
            spacing: Metrics.dp(6)
            Text {
                text: MdIcons.glyph(button.icon)
                font.family: MdIcons.family
                font.pixelSize: Metrics.sp(18)
                color: KitTheme.icon_color
                anchors.verticalCenter: parent.verticalCenter
            }
            Label { text: button.title; anchors.verticalCenter: parent.verticalCenter }
        }
        TapHandler { id: tap; onTapped: button.clicked() }
    }

    // The editor and the log take the room the button row leaves; the row always stays in the tab, and
    // a tab too low for both scrolls as a whole.
    SplitView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: Metrics.dp(250)
        Layout.minimumHeight: Metrics.dp(150)
        Layout.margins: Metrics.dp(10)
        orientation: Qt.Vertical
        handle: Rectangle {
            implicitHeight: tab.model && tab.model.has_script ? Metrics.dp(6) : 0
            visible: tab.model !== null && tab.model.has_script
            color: KitTheme.primary_dark
        }

        ScrollView {
            id: editorView
            visible: tab.model !== null && tab.model.has_script
            SplitView.preferredHeight: visible ? parent.height * 0.75 : 0
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            ScrollBar.vertical.width: Metrics.dp(20)
            TextArea {
                id: editor
                objectName: "script_editor"
                Component.onCompleted: if (tab.model) tab.model.presets.source_widget = editor
                font.family: "monospace"
                font.pixelSize: Metrics.sp(16)
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                selectByMouse: true
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                property bool _filling: false
                onTextChanged: if (!_filling && tab.model) tab.model.on_script_edited(text)
                LuaHighlighter { document: editor.textDocument }
                Connections {
                    target: tab.model
                    function onScript_filled() { tab.fill_editor() }
                }
            }
        }
        ScrollView {
            SplitView.minimumHeight: Metrics.dp(50)
            SplitView.fillHeight: true
            background: Rectangle { color: ColorScheme.darkBackground }
            TextArea {
                id: logWindow
                objectName: "log_window"
                readOnly: true
                font.family: "monospace"
                textFormat: TextEdit.PlainText
                color: ColorScheme.lightPrimaryText
                wrapMode: TextEdit.WrapAnywhere
                text: tab.model ? tab.model.log_text : ""
                // The newest line in view.
                onTextChanged: cursorPosition = length
            }
        }
    }

    GridLayout {
        objectName: "script_button_bar"
        Layout.fillWidth: true
        Layout.preferredHeight: tab.wide ? Metrics.dp(30) : Metrics.dp(80)
        Layout.minimumHeight: Layout.preferredHeight
        Layout.leftMargin: Metrics.dp(10)
        Layout.rightMargin: Metrics.dp(10)
        Layout.bottomMargin: Metrics.dp(10)
        columns: tab.wide ? 2 : 1
        RowLayout {
            CheckBox {
                id: poll
                objectName: "poll_log"
                Layout.preferredWidth: Metrics.dp(40)
                checked: tab.model ? tab.model.polling : false
                onToggled: tab.model.polling = checked
            }
            AbstractButton {
                Layout.preferredWidth: Metrics.dp(70)
                contentItem: Label { text: "Poll Log"; elide: Text.ElideRight; horizontalAlignment: Text.AlignLeft }
                background: null
                onClicked: tab.model.polling = !tab.model.polling
            }
            BoundMappedSpinner {
                objectName: "log_level"
                Layout.preferredHeight: Metrics.dp(35)
                mapping: tab.model ? tab.model.log_level : null
                onPicked: function (text) { tab.model.pick_log_level(text) }
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Metrics.dp(10)
            SquareButton { objectName: "copy_log"; icon: "content-copy"; title: "COPY"; onClicked: tab.model.copy_log() }
            SquareButton { objectName: "clear_log"; icon: "delete-sweep"; title: "Clear"; onClicked: tab.model.clear_log() }
            SquareButton {
                objectName: "run_script"
                visible: tab.model !== null && tab.model.has_script
                icon: "run-fast"
                title: "Run"
                onClicked: tab.model.run_script()
            }
            PresetsButtonView {
                objectName: "script_presets"
                Layout.preferredWidth: Metrics.dp(120)
                model: tab.model ? tab.model.presets : null
            }
        }
    }
}
