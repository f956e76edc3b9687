import QtQuick
import Velmora

// The round mark of a selectable row: filled blue with a white check when current,
// an empty blue ring otherwise; changes take 500 ms.
Rectangle {
    id: mark
    property bool current: false
    readonly property color markBlue: "#FF2570FC"

    width: Units.r * 24
    height: width
    radius: width / 2
    color: current ? markBlue : "transparent"
    border.width: 2
    border.color: current ? Theme.background : markBlue

    Behavior on color { ColorAnimation { duration: 500 } }
    Behavior on border.color { ColorAnimation { duration: 500 } }

    Image {
        objectName: "checkMark"
        anchors.centerIn: parent
        width: Units.r * 18
        height: width
        sourceSize: Qt.size(width, height)
        source: "image://tinted/ic_check.svg?color=white"
        opacity: mark.current ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 500 } }
    }
}
