import QtQuick
import Velmora

// The key length picker: a box showing the chosen length. Pressing and holding opens the
// list of lengths over the box; sliding up or down moves the focused length and releasing
// picks it. A click opens the list too, for the mouse (a click on a length) and the
// keyboard (up, down, return; escape closes). The list is an item of the picker (not a
// popup), so that the press that opened it keeps sliding over it (SlidePicker).
Rectangle {
    id: box
    property EncryptEditKeyLogic logic
    readonly property var decoration: logic ? logic.getDslDecoration() : ({})

    height: Sizes.keyLengthHeight
    radius: Sizes.fieldRadius
    color: "transparent"
    border.width: Sizes.hairline
    border.color: Qt.rgba(Theme.shade.r, Theme.shade.g, Theme.shade.b, 0.54)

    Text {
        objectName: "keyLengthValue"
        anchors { left: parent.left; leftMargin: Sizes.fieldInset; right: arrows.left; verticalCenter: parent.verticalCenter }
        text: box.logic ? box.logic.getDropDownMenuItem(box.logic.keyLength) : ""
        font: Theme.bodyLarge.font
        color: Theme.bodyLarge.color
    }
    TintedIcon {
        id: arrows
        anchors { right: parent.right; rightMargin: Sizes.fieldInset; verticalCenter: parent.verticalCenter }
        icon: "ic_unfold.svg"
    }
    SlidePicker {
        objectName: "keyLengthPicker"
        anchors.fill: parent
        listName: "keyLengthList"
        description: qsTr("a11y_key_length")
        options: box.logic ? box.logic.keyLengths : []
        currentIndex: box.logic ? options.indexOf(box.logic.keyLength) : 0
        function optionName(index, option) { return "keyLengthOption" + option }
        function optionText(option) { return box.logic.getDropDownMenuItem(option) }
        markWidth: box.decoration.borderWidth ?? Sizes.hairline
        markColor: box.decoration.borderColor ?? Theme.divider
        onPicked: index => box.logic.chooseLength(options[index])
    }
}
