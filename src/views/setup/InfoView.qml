// The frame of every setup step: the info text above the background picture, NEXT in the bottom-right
// corner; step screens put their own controls over it (default property `content`).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: root
    property var step: null
    default property alias content: overlay.data

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: parent.bottom; bottomMargin: Metrics.dp(70) }
        spacing: Metrics.dp(15)
        Label {
            id: info
            objectName: "setup_info_text"
            width: parent.width
            padding: Metrics.dp(15)
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            font.pixelSize: Metrics.sp(20)
            text: root.step ? root.step.info_text : ""
            visible: text.length > 0
            onLinkActivated: (link) => { if (root.step) root.step.on_info_ref(link) }
        }
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            height: parent.height - (info.visible ? info.height + parent.spacing : 0)
            fillMode: Image.PreserveAspectCrop
            clip: true
            source: root.step ? root.step.background_source : ""
        }
    }
    Item {
        id: overlay
        anchors.fill: parent
    }
    LabelIconButton {
        objectName: "setup_next"
        anchors { right: parent.right; bottom: parent.bottom; margins: Metrics.dp(10) }
        width: Metrics.dp(120)
        height: Metrics.dp(50)
        enabled: root.step ? root.step.next_enabled : false
        opacity: enabled ? 1.0 : 0.4
        pulsing: root.step ? root.step.next_pulsing : false
        title: root.step ? root.step.next_text : "NEXT"
        icon: root.step ? root.step.next_icon : "\uf0a9"
        icon_size: Metrics.sp(20)
        title_font_size: Metrics.sp(20)
        onReleased: if (enabled && root.step) root.step.select_next()
    }
}
