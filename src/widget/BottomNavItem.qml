import QtQuick
import Velmora

// One item of the bottom navigation bar: its icon and label, marked when current.
Item {
    id: item
    property string label
    property string icon        // file name under assets/
    property string activeIcon
    property bool active: false
    signal clicked()

    implicitHeight: column.implicitHeight + 12

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 2

        TintedIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Units.w * 24
            height: Units.w * 24
            icon: item.active ? item.activeIcon : item.icon
            tint: item.active ? Theme.primary : Theme.icon
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: item.label
            font.pixelSize: 12
            color: item.active ? Theme.primary : Theme.tabUnselectedLabel
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: item.clicked()
    }
}
