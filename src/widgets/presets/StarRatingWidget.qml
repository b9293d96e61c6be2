// Stars of a cloud preset's rating: the outline row in the empty colour and the rating's glyphs drawn over
// it (StarRating). While interactive, a touch that goes down, moves or goes up inside sets the rating.
import QtQuick
import Velquist

Item {
    id: stars
    property real rating: 1
    property int max_stars: 5
    property color filled_star_color: "#fbbf24"
    property color empty_star_color: "#606060"
    property bool interactive: false
    property real font_size: Metrics.dp(17)
    // "process" reacts to touches, "ignore" does not (the pulse behaviour of the rows).
    property string touch_behavior: "process"
    signal pressed()
    signal released()

    implicitWidth: outline.implicitWidth
    implicitHeight: outline.implicitHeight

    Text {
        id: outline
        objectName: "star_outline"
        textFormat: Text.RichText
        font.family: MdIcons.family
        font.pixelSize: stars.font_size
        text: StarRating.outline(stars.max_stars, stars.empty_star_color)
    }
    Text {
        objectName: "star_rating"
        textFormat: Text.RichText
        font.family: MdIcons.family
        font.pixelSize: stars.font_size
        text: StarRating.stars(stars.rating, stars.max_stars, stars.filled_star_color, stars.empty_star_color)
    }
    MouseArea {
        anchors.fill: parent
        enabled: stars.touch_behavior === "process"
        function take(mouse) {
            if (stars.interactive && mouse.x >= 0 && mouse.x <= width && mouse.y >= 0 && mouse.y <= height)
                stars.rating = StarRating.touch(stars.rating, mouse.x, outline.implicitWidth, stars.max_stars)
        }
        onPressed: (mouse) => { take(mouse); stars.pressed() }
        onPositionChanged: (mouse) => take(mouse)
        onReleased: (mouse) => { take(mouse); stars.released() }
    }
}
