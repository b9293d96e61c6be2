import QtQuick
import Velquist

// The track map gauge's "Track" tab: the track browser, one track at a time.
TrackCustomizationViewBase {
    id: view
    TracksBrowser {
        objectName: "track_tab_browser"
        anchors.fill: parent
        browser: view.browser
    }
}
