// One item offered by an item selector: its title, its preview image (may be absent) and the key the
// caller gets back.
import QtQml

QtObject {
    property string title: ""
    property var image_source: null
    property var key: null
}
