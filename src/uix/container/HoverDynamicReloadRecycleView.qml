// A paged reloading list whose rows get hover only while the pointer is inside the list: the list clips
// its rows, so rows scrolled out of view are not under the pointer.
import QtQuick
import Velquist

DynamicReloadRecycleView {
    clip: true
    hoverEnabled: true
}
