// The start screen: the application's icon and three large buttons, Dashboard, Analysis and Setup. In a
// landscape window the icon sits left of the buttons; in a portrait one below them.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: home

    readonly property HomePageModel model: pageModel
    readonly property bool landscape: width > height

    signal on_select_view(string key)

    function show_view(key) { pageModel.show_view(key); }

    HomePageModel {
        id: pageModel
        onOn_select_view: key => home.on_select_view(key)
    }

    component FeatureTile: Button {
        id: tile
        property string glyph: ""
        property string title: ""
        background: Rectangle {
            radius: Metrics.dp(4)
            color: tile.down ? Qt.lighter(Material.dialogColor, 1.3) : Material.dialogColor
            border.width: tile.visualFocus ? 2 : 0
            border.color: Material.accent
        }
        contentItem: ColumnLayout {
            spacing: Metrics.dp(4)
            Item { Layout.fillHeight: true }
            Label {
                Layout.alignment: Qt.AlignHCenter
                font.family: MdIcons.family
                font.pixelSize: Math.min(tile.height * 0.45, Metrics.dp(72))
                text: tile.glyph
                color: Material.foreground
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: tile.title
                font.pixelSize: Metrics.sp(20)
                color: Material.foreground
            }
            Item { Layout.fillHeight: true }
        }
    }

    Item {
        id: iconSlot
        objectName: "icon_slot"
        x: 0
        y: home.landscape ? 0 : home.height / 2
        width: home.landscape ? home.width / 2 : home.width
        height: home.landscape ? home.height : home.height / 2
        Image {
            objectName: "app_icon"
            anchors.centerIn: parent
            width: parent.width * 0.7
            height: parent.height * 0.7
            source: pageModel.icon_source
            cache: false
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }

    ColumnLayout {
        id: buttons
        objectName: "buttons"
        x: home.landscape ? home.width / 2 : 0
        y: 0
        width: home.landscape ? home.width / 2 : home.width
        height: home.landscape ? home.height : home.height / 2
        spacing: Metrics.dp(15)

        FeatureTile {
            objectName: "dashboard_button"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: buttons.height * 0.05
            Layout.leftMargin: buttons.height * 0.05
            Layout.rightMargin: buttons.height * 0.05
            glyph: pageModel.glyph("gauge")
            title: "Dashboard"
            onClicked: home.show_view("dash")
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.bottomMargin: buttons.height * 0.05
            Layout.leftMargin: buttons.height * 0.05
            Layout.rightMargin: buttons.height * 0.05
            spacing: Metrics.dp(15)
            FeatureTile {
                objectName: "analysis_button"
                Layout.fillWidth: true
                Layout.fillHeight: true
                glyph: pageModel.glyph("chart-line")
                title: "Analysis"
                onClicked: home.show_view("analysis")
            }
            FeatureTile {
                objectName: "setup_button"
                Layout.fillWidth: true
                Layout.fillHeight: true
                glyph: pageModel.glyph("cogs")
                title: "Setup"
                onClicked: home.show_view("config")
            }
        }
    }
}
