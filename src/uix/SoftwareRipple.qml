// Material's ripple as the software scene graph draws it (software_forms.h), in the ripple's place beside
// it, the ripple itself hidden. The ripple says nothing when it changes: what it shows is handed over
// before each frame. No waves: the tint the ripple shows while active (hovered, focused, held), and the
// same again over it while pressed, as Material's wave leaves it once it has spread.
import QtQuick

Item {
    id: form

    required property Item ripple
    // Whether the ripple clips to its rectangle, as its control set it.
    required property bool clips
    property bool active: false
    property bool pressed: false
    property color color: "transparent"
    property real clip_radius: 0

    // The ripple goes first when its control goes.
    x: ripple ? ripple.x : 0
    y: ripple ? ripple.y : 0
    z: ripple ? ripple.z : 0
    width: ripple ? ripple.width : 0
    height: ripple ? ripple.height : 0

    // A ripple that clips or rounds its corners fills its rectangle (a row, a tab, a button); one that does
    // neither fills the circle through its corners (a check box's, a switch's, a round tool button's).
    readonly property bool round: !clips && clip_radius <= 0
    readonly property real diameter: Math.sqrt(width * width + height * height)

    component Tint: Rectangle {
        x: form.round ? (form.width - form.diameter) / 2 : 0
        y: form.round ? (form.height - form.diameter) / 2 : 0
        width: form.round ? form.diameter : form.width
        height: form.round ? form.diameter : form.height
        radius: form.round ? form.diameter / 2 : form.clip_radius
        color: form.color
    }
    Tint { objectName: "software_ripple_tint"; visible: form.active }
    Tint { objectName: "software_ripple_press"; visible: form.pressed }
}
