import QtQuick
import Velquist

// "Reset Session": the logger starts its lap statistics afresh.
LabelIconButton {
    title: "Reset Session"
    icon: "\uf11e"
}
