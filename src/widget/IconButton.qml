import QtQuick
import QtQuick.Controls
import Velmora

// A round 48 x 48 icon button: a tinted asset, a soft circle while pressed, and an
// optional tooltip. Its tap area is named <objectName>Area, for the window tests. The
// keyboard reaches it too (KeyControl); buttons of one list's rows share a focusGroup.
//
//     IconButton { objectName: "copyButton"; icon: "ic_copy.svg"; onClicked: … }
KeyControl {
    id: button
    property string icon        // file name under assets/
    property color colour: Theme.icon
    property string toolTip
    // What a screen reader says of it: the icon's action in words (the tooltip by default).
    property string description: toolTip
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: description
    Accessible.onPressAction: button.clicked()
    onActivated: button.clicked()
    ringRadius: width / 2

    width: Sizes.iconButtonSize
    height: Sizes.iconButtonSize

    Rectangle {
        anchors.centerIn: parent
        width: Sizes.iconButtonPressSize
        height: Sizes.iconButtonPressSize
        radius: Sizes.iconButtonPressSize / 2
        color: Theme.text
        opacity: tapArea.pressed ? 0.12 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    TintedIcon {
        anchors.centerIn: parent
        icon: button.icon
        tint: button.colour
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
