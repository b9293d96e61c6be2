import QtQuick
import QtQuick.Controls.Material
import Velquist

// The lap playback bar: reset, play/pause, 2x and 3x, the elapsed time, the seek slider, and a button
// that collapses the bar out of the way. The item spans the screen's width; the bar floats centred in it.
DataPlaybackControlBase {
    id: bar
    readonly property bool narrow: width <= Metrics.dp(300)
    readonly property color idle_color: Qt.rgba(1, 1, 1, 0.8)

    // An icon of the icon font on a transparent button.
    component BarButton: AbstractButton {
        id: button
        property string glyph_text
        property string glyph_font: MdIcons.family
        property color tint: bar.idle_color
        width: height
        height: Metrics.dp(36)
        background: null
        contentItem: Text {
            id: glyph
            text: button.glyph_text
            font.family: button.glyph_font
            font.pixelSize: Math.max(1, button.height * 0.8)
            color: button.enabled ? button.tint : Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.3)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    height: Metrics.dp(88) + (narrow ? Metrics.dp(48) : 0)

    Item {
        id: container
        objectName: "playback_controls"
        width: bar.layout_mode === 0 ? bar.width - Metrics.dp(160) : bar.width
        height: bar.height
        x: (bar.width - width) / 2
        y: 0
        enabled: bar.bar_visible
        Rectangle {
            anchors.fill: parent
            color: ColorScheme.darkBackground
        }
        Column {
            anchors.fill: parent
            Grid {
                id: controls
                anchors.horizontalCenter: parent.horizontalCenter
                flow: bar.narrow ? Grid.TopToBottom : Grid.LeftToRight
                rows: bar.narrow ? 2 : 1
                spacing: Metrics.dp(8)
                height: bar.height - seek_slider.height
                Row {
                    height: Metrics.dp(44)
                    spacing: Metrics.dp(8)
                    BarButton {
                        objectName: "playback_reset"
                        glyph_text: MdIcons.glyph("skip-previous")
                        onClicked: bar.reset()
                    }
                    BarButton {
                        objectName: "playback_play"
                        glyph_text: MdIcons.glyph(bar.play_state === "play" ? "pause" : "play")
                        onClicked: bar.play_state === "play" ? bar.pause() : bar.start()
                    }
                    BarButton {
                        objectName: "playback_2x"
                        glyph_text: MdIcons.glyph("fast-forward")
                        tint: bar.playback_speed === "2x" ? ColorScheme.accent : bar.idle_color
                        onClicked: bar.fast_forward_2x()
                    }
                }
                Row {
                    height: Metrics.dp(44)
                    spacing: Metrics.dp(8)
                    BarButton {
                        id: ff3
                        objectName: "playback_3x"
                        glyph_text: MdIcons.glyph("fast-forward")
                        glyph_font: bar.fast_forward_3x_font
                        tint: bar.playback_speed === "3x" ? ColorScheme.accent : bar.idle_color
                        onClicked: bar.fast_forward_3x()
                        // Without its own font the button marks the plain glyph itself.
                        Text {
                            objectName: "playback_3x_mark"
                            visible: ff3.glyph_font === MdIcons.family
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            text: "3\u00d7"
                            font.bold: true
                            font.pixelSize: Metrics.dp(12)
                            color: ff3.tint
                        }
                    }
                    Text {
                        objectName: "playback_label"
                        width: Metrics.dp(70)
                        height: Metrics.dp(36)
                        verticalAlignment: Text.AlignVCenter
                        font.bold: true
                        font.pixelSize: Metrics.dp(16)
                        color: "white"
                        text: bar.elapsed_time_display
                    }
                }
            }
            Slider {
                id: seek_slider
                objectName: "playback_slider"
                width: parent.width
                height: Metrics.dp(40)
                from: 0
                to: 1
                value: bar.playback_progress
                onPressedChanged: if (pressed) bar.seek_progress(value)
                onMoved: bar.seek_progress(value)
            }
        }

        states: State {
            name: "collapsed"
            when: !bar.bar_visible
            PropertyChanges { target: container; y: Metrics.dp(136) }
        }
        transitions: Transition {
            SequentialAnimation {
                PauseAnimation { duration: container.y === 0 && !bar.bar_visible ? 250 : 0 }
                NumberAnimation { property: "y"; duration: 300; easing.type: Easing.OutCubic }
            }
        }
    }

    AbstractButton {
        objectName: "playback_expand"
        width: Metrics.dp(45)
        height: Metrics.dp(45)
        x: bar.bar_visible ? container.x + container.width - width : (bar.width - width) / 2
        y: bar.bar_visible ? -height : bar.height - height
        onClicked: bar.bar_visible = !bar.bar_visible
        contentItem: Text {
            text: MdIcons.glyph(bar.bar_visible ? "arrow-collapse-down" : "arrow-expand-up")
            font.family: MdIcons.family
            font.pixelSize: Metrics.dp(20)
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
