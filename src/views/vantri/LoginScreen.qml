// The cloud login form (LoginForm): the logo beside the fields in a window wider than tall, above them
// otherwise; e-mail and password with their "required" help lines, and the status of a failed login.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

GridLayout {
    id: screen
    objectName: "login_screen"
    property LoginForm form: null
    readonly property real dp_unit: Metrics.dp(1)
    readonly property bool horizontal: Window.window ? Window.window.width > Window.window.height : width > height
    readonly property string orientation: horizontal ? "horizontal" : "vertical"
    flow: horizontal ? GridLayout.LeftToRight : GridLayout.TopToBottom
    columns: horizontal ? 2 : 1
    rows: horizontal ? 1 : 2
    columnSpacing: Metrics.dp(15)
    rowSpacing: Metrics.dp(15)
    anchors.leftMargin: Metrics.dp(10)
    anchors.rightMargin: Metrics.dp(10)

    function submit() { form.submit(username.text, password.text) }
    function focus_email_later() { Qt.callLater(function () { username.forceActiveFocus() }) }

    Connections {
        target: screen.form
        function onFocus_email() { username.forceActiveFocus() }
    }

    // Side by side, the logo and the fields share the width equally: the logo has no size of its own
    // and would otherwise shrink to a dot beside the fields.
    VantriLogo {
        objectName: "login_logo"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: screen.horizontal ? 1 : -1
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredWidth: screen.horizontal ? 1 : -1
        Layout.alignment: Qt.AlignVCenter
        spacing: Metrics.dp(15)
        TextField {
            id: username
            objectName: "username"
            property bool error: false
            Layout.fillWidth: true
            placeholderText: "email"
            FieldLimit { field: username; max_length: 100 }
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            KeyNavigation.tab: password
            onActiveFocusChanged: if (!activeFocus) error = text.length === 0
        }
        Label {
            objectName: "username_help"
            visible: username.error
            text: "Email is required"
            color: "#F44336"
        }
        TextField {
            id: password
            objectName: "password"
            property bool error: false
            Layout.fillWidth: true
            placeholderText: "password"
            echoMode: TextInput.Password
            // A longer password pasted is refused and said, never cut into one that fails unseen.
            FieldLimit { field: password; max_length: 100 }
            KeyNavigation.tab: username
            onActiveFocusChanged: if (!activeFocus) error = text.length === 0
            onAccepted: screen.submit()
        }
        Label {
            objectName: "password_help"
            visible: password.error
            text: "Password is required"
            color: "#F44336"
        }
        Label {
            objectName: "status"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(30)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            // A cause in words takes two lines at most, shrunk to the label's fixed height.
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            fontSizeMode: Text.Fit
            minimumPixelSize: Metrics.sp(9)
            text: screen.form ? screen.form.status : ""
        }
    }
}
