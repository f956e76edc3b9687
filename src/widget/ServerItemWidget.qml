import QtQuick
import Velmora

// The current entry's row on the VPN page: its signal colour follows the entry's number,
// the trailing control is the icon the caller gives.
ServerRow {
    id: row
    property string icon  // file name under assets/
    signalColor: ServerEntry.signalFor(entry)

    TintedIcon {
        objectName: row.objectName + "Icon"
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        icon: row.icon
    }
}
