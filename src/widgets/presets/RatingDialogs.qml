// The rating dialog ("Rate it": interactive stars, CANCEL and RATE) and the report dialog ("Report
// preset": the preset's name and the question, CANCEL and YES, CONTINUE REPORTING) over PresetRatings.
// The preset's name is service text: it is escaped before it goes into the markup.
import QtQuick
import QtQuick.Controls
import Velquist

QtObject {
    id: dialogs
    property PresetRatings ratings: null

    property Component starsComponent: Component {
        Item {
            property alias stars: widget
            StarRatingWidget {
                id: widget
                objectName: "rating_stars"
                anchors.centerIn: parent
                interactive: true
                rating: 1
                font_size: Metrics.dp(40)
            }
        }
    }
    property Component reportComponent: Component {
        Label {
            objectName: "report_text"
            property string markup: ""
            leftPadding: Metrics.dp(10)
            rightPadding: Metrics.dp(10)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            font.pixelSize: Metrics.dp(16)
            textFormat: Text.RichText
            text: Markup.rich(markup)
        }
    }

    function rating_selector_dialog(rateable_type, rateable_id, preset_rated_cb) {
        const content = starsComponent.createObject(null)
        let sent = -1
        const done = function (request) {
            if (request !== sent)
                return
            dialogs.ratings.rated.disconnect(done)
            if (preset_rated_cb)
                preset_rated_cb()
        }
        dialogs.ratings.rated.connect(done)
        return AlertView.dialog_popup("Rate it", content, [
            ["CANCEL", function (d) { d.dismiss() }],
            ["RATE", function (d) {
                d.dismiss()
                sent = dialogs.ratings.rate(rateable_type, String(rateable_id), content.stars.rating)
            }]], { size: [Metrics.dp(300), Metrics.dp(220)] })
    }

    function report_dialog(rateable_type, rateable_id, preset_name, preset_reported_cb) {
        const content = reportComponent.createObject(null, {
            markup: "[size=15dp]Preset name: [i]" + Markup.escape(preset_name) + "[/i][/size]\n\n" +
                    "[color=DB6B6B]Does this contain any obscene, illegal, or copyrighted content?[/color]"
        })
        let sent = -1
        const done = function (request) {
            if (request !== sent)
                return
            dialogs.ratings.reported.disconnect(done)
            if (preset_reported_cb)
                preset_reported_cb()
        }
        dialogs.ratings.reported.connect(done)
        return AlertView.dialog_popup("Report preset", content, [
            ["CANCEL", function (d) { d.dismiss() }],
            ["[color=DB6B6B]YES, CONTINUE REPORTING[/color]", function (d) {
                d.dismiss()
                sent = dialogs.ratings.report(rateable_type, String(rateable_id))
            }]], { size: [Metrics.dp(400), Metrics.dp(300)] })
    }
}
