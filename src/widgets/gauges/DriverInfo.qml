import QtQuick

// A place for driver details; it shows nothing.
Item {}
