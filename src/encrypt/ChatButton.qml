import QtQuick
import Velmora

// One of the chat page's two buttons: a rounded block with a bold label; Enter or Space
// runs it from the keyboard.
KeyControl {
    id: button
    property string label
    property color fill
    property color ink
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()
    ringRadius: Sizes.chatButtonRadius
    onActivated: button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: Sizes.chatButtonRadius
        color: button.fill
    }
    Rectangle {
        anchors.fill: parent
        radius: Sizes.chatButtonRadius
        color: Theme.shade
        opacity: area.pressed ? 0.12 : 0
    }
    Text {
        anchors.centerIn: parent
        text: button.label
        font.family: Theme.fontFamily
        font.pixelSize: Sizes.headingTextSize
        font.bold: true
        color: button.ink
    }
    MouseArea {
        id: area
        objectName: button.objectName + "Area"
        anchors.fill: parent
        // After the click is delivered: the action may push a page over this one. (Qt 6.4
        // declares Qt.callLater as a property holding a function, which qmllint doubts.)
        onClicked: Qt.callLater(button.clicked)  // qmllint disable type
    }
}
