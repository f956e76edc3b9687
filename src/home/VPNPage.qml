import QtQuick
import Velmora

// A tab of the home frame; it reads the central controller directly.
Item {
    id: page
    required property HomeLogic logic

    Text {
        objectName: "title"
        anchors.centerIn: parent
        text: "VPN"
        color: Theme.text
        font.pixelSize: Units.sp * 20
    }
}
