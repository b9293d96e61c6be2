// The cloud service's logo alone, filling the widget centred (the status screen's cloud-account row).
import QtQuick

VantriLogo {
    objectName: "vantri_icon"
}
