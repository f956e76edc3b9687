import QtQuick
import Velmora

// One item of the bottom navigation bar: its icon and label, marked when current. The
// arrow keys move along the bar, Enter or Space opens the tab.
KeyControl {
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
    focusGroup: "tabs"
    across: true
    ringRadius: Sizes.cardRadius
    onActivated: item.clicked()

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
