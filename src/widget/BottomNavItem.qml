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

    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: active
    Accessible.onPressAction: item.clicked()

    implicitHeight: column.implicitHeight + 2 * Sizes.navItemPadding

    Column {
        id: column
        anchors.centerIn: parent
        spacing: Sizes.lineSpacing

        TintedIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Sizes.navIconSize
            height: Sizes.navIconSize
            icon: item.active ? item.activeIcon : item.icon
            tint: item.active ? Theme.primary : Theme.icon
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: item.label
            font.pixelSize: Theme.bodySmall.pixelSize
            color: item.active ? Theme.primary : Theme.tabUnselectedLabel
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: item.clicked()
    }
}
