// The modal date picker: a calendar of one month with the chosen day highlighted, CANCEL and OK.
// on_save(date) comes with the chosen date, on_cancel() when the user cancels. set_date(day, month, year)
// moves a picker, open or not, to another date without making it anew (month 1 to 12, the year in full).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Popup {
    id: picker

    // The chosen date (month 1 to 12) and the month shown.
    property int day: new Date().getDate()
    property int month: new Date().getMonth() + 1
    property int year: new Date().getFullYear()
    property int shown_month: month
    property int shown_year: year
    readonly property var date: new Date(year, month - 1, day)

    signal on_save(var date)
    signal on_cancel()

    function days_in_month(m, y) { return new Date(y, m, 0).getDate() }

    function set_date(d, m, y) {
        // The calendar of that month first, then the day as if tapped there.
        shown_month = m
        shown_year = y
        _select_day(d)
    }
    function dismiss() { close() }

    // A tap on a day of the shown month.
    function _select_day(d) {
        day = Math.max(1, Math.min(d, days_in_month(shown_month, shown_year)))
        month = shown_month
        year = shown_year
    }
    function _step_month(delta) {
        let m = shown_month + delta
        let y = shown_year
        if (m < 1) { m = 12; y -= 1 }
        if (m > 12) { m = 1; y += 1 }
        shown_month = m
        shown_year = y
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    width: Metrics.dp(320)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Material.Dark
    // Escape or a touch outside counts as CANCEL.
    property bool _answered: false
    onAboutToShow: _answered = false
    onClosed: {
        if (!_answered)
            on_cancel()
    }

    background: Rectangle {
        color: KitTheme.items_bg_color
        radius: Metrics.dp(4)
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(88)
            color: KitTheme.primary_color
            Column {
                anchors.left: parent.left
                anchors.leftMargin: Metrics.dp(20)
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    objectName: "year_label"
                    text: String(picker.year)
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: Metrics.sp(16)
                }
                Label {
                    objectName: "date_label"
                    text: picker.date.toLocaleDateString(Qt.locale("en_US"), "ddd, MMM d")
                    color: "white"
                    font.pixelSize: Metrics.sp(28)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Metrics.dp(8)
            ToolButton {
                objectName: "previous_month"
                text: MdIcons.glyph("chevron-left")
                font.family: MdIcons.family
                font.pixelSize: Metrics.dp(24)
                onClicked: picker._step_month(-1)
            }
            Label {
                objectName: "month_label"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Qt.locale("en_US").standaloneMonthName(picker.shown_month - 1) + " " + picker.shown_year
                font.pixelSize: Metrics.sp(16)
            }
            ToolButton {
                objectName: "next_month"
                text: MdIcons.glyph("chevron-right")
                font.family: MdIcons.family
                font.pixelSize: Metrics.dp(24)
                onClicked: picker._step_month(1)
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            Layout.leftMargin: Metrics.dp(8)
            Layout.rightMargin: Metrics.dp(8)
            locale: Qt.locale("en_US")
            delegate: Label {
                required property string shortName
                text: shortName.charAt(0)
                horizontalAlignment: Text.AlignHCenter
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }
        MonthGrid {
            id: grid
            objectName: "month_grid"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(240)
            Layout.leftMargin: Metrics.dp(8)
            Layout.rightMargin: Metrics.dp(8)
            locale: Qt.locale("en_US")
            month: picker.shown_month - 1
            year: picker.shown_year
            delegate: Item {
                id: cell
                required property int day
                required property int month
                required property int year
                readonly property bool in_month: month === grid.month
                readonly property bool selected: in_month && day === picker.day && month === picker.month - 1
                                                 && year === picker.year
                objectName: in_month ? "day_" + day : ""
                Rectangle {
                    objectName: "highlight"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height)
                    height: width
                    radius: width / 2
                    color: cell.selected ? KitTheme.accent_color : "transparent"
                }
                Label {
                    anchors.centerIn: parent
                    text: cell.day
                    visible: cell.in_month
                    color: "white"
                }
            }
            onClicked: (date) => {
                if (date.getMonth() === grid.month)
                    picker._select_day(date.getDate())
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: Metrics.dp(8)
            Button {
                objectName: "cancel_button"
                text: "CANCEL"
                flat: true
                onClicked: picker.close()
            }
            Button {
                objectName: "ok_button"
                text: "OK"
                flat: true
                onClicked: {
                    picker._answered = true
                    picker.close()
                    picker.on_save(picker.date)
                }
            }
        }
    }
}
