import QtQuick
import Velquist

// "More Settings": the dashboard preferences dialog.
LabelIconButton {
    title: "More Settings"
    icon: "\uf044"
}
