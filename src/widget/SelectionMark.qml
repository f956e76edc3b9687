import QtQuick
import Velmora

// The round mark of a selectable row: filled blue with a white check when current,
// an empty blue ring otherwise (Theme.selectionMark); changes take 500 ms.
Rectangle {
    id: mark
    property bool current: false

    width: Sizes.rowIconSize
    height: width
    radius: width / 2
    color: current ? Theme.selectionMark : "transparent"
    border.width: Sizes.markRingWidth
    border.color: current ? Theme.background : Theme.selectionMark

    Behavior on color { ColorAnimation { duration: 500 } }
    Behavior on border.color { ColorAnimation { duration: 500 } }

    TintedIcon {
        objectName: "checkMark"
        anchors.centerIn: parent
        width: Sizes.smallIconSize
        height: width
        icon: "ic_check.svg"
        tint: Theme.onFill
        opacity: mark.current ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 500 } }
    }
}
