// The login button cloud views show while nobody is logged in: the logo over "LOGIN", 150 x 150 dp. The
// view that shows it binds `clicked` to its own login request.
import QtQuick
import QtQuick.Controls
import Velquist

AbstractButton {
    id: button
    objectName: "icon_login_button"
    implicitWidth: Metrics.dp(150)
    implicitHeight: Metrics.dp(150)
    contentItem: Column {
        VantriLogo {
            width: button.width
            height: button.height * 4 / 5
        }
        Label {
            width: button.width
            height: button.height / 5
            text: "LOGIN"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.bold: true
        }
    }
}
