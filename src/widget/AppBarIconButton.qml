import QtQuick
import QtQuick.Controls
import Velmora

// A round icon button of a top bar: a tinted asset picture, a soft circle while pressed,
// and an optional tooltip.
Item {
    id: button
    property string icon        // file name under assets/
    property color colour: Theme.appBarIcon
    property string toolTip
    signal clicked()

    width: 48
    height: 48

    Rectangle {
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        color: Theme.text
        opacity: tapArea.pressed ? 0.12 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    Image {
        anchors.centerIn: parent
        width: 24
        height: 24
        sourceSize: Qt.size(width, height)
        source: "image://tinted/" + button.icon + "?color=" + encodeURIComponent(button.colour)
    }
    MouseArea {
        id: tapArea
        objectName: button.objectName + "Area"
        anchors.fill: parent
        hoverEnabled: button.toolTip !== ""
        onClicked: button.clicked()
    }
    // Not once its page is covered by another: the tooltip would stay over the new page.
    ToolTip.visible: toolTip !== "" && button.visible && (tapArea.containsMouse || tapArea.pressed)
    ToolTip.delay: 500
    ToolTip.text: toolTip
}
