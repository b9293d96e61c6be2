import QtQuick
import QtQuick.Controls

// A plain Material label.
Label {}
