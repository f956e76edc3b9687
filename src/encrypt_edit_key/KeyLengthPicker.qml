import QtQuick
import QtQuick.Controls
import Velmora

// The key length picker: a box showing the chosen length. Pressing and holding opens the
// list of lengths over the box; sliding up or down moves the focused length and releasing
// picks it. A click opens the list too, for the mouse (a click on a length) and the
// keyboard (up, down, return; escape closes).
Rectangle {
    id: picker
    property EncryptEditKeyLogic logic
    readonly property var lengths: logic ? logic.keyLengths : []
    readonly property int currentIndex: logic ? lengths.indexOf(logic.keyLength) : 0
    property int focusedIndex: currentIndex
    property bool sliding: false
    readonly property var decoration: logic ? logic.getDslDecoration() : ({})

    height: Units.h * 43
    radius: 4
    color: "transparent"
    border.width: 1
    border.color: Qt.rgba(Theme.shade.r, Theme.shade.g, Theme.shade.b, 0.54)

    function openList(bySliding) {
        focusedIndex = currentIndex
        sliding = bySliding
        list.visible = true
        if (!bySliding)
            list.forceActiveFocus()
    }
    function closeList() {
        list.visible = false
        sliding = false
    }
    function pick(index) {
        closeList()
        if (index >= 0 && index < lengths.length)
            logic.chooseLength(lengths[index])
    }
    function indexAt(y) {
        return Math.max(0, Math.min(lengths.length - 1, Math.floor((y - list.y) / picker.height)))
    }

    Text {
        objectName: "keyLengthValue"
        anchors { left: parent.left; leftMargin: Units.w * 12; right: arrows.left; verticalCenter: parent.verticalCenter }
        text: picker.logic ? picker.logic.getDropDownMenuItem(picker.logic.keyLength) : ""
        font: Theme.bodyLarge.font
        color: Theme.bodyLarge.color
    }
    TintedIcon {
        id: arrows
        anchors { right: parent.right; rightMargin: Units.w * 12; verticalCenter: parent.verticalCenter }
        icon: "ic_unfold.svg"
    }
    MouseArea {
        objectName: "keyLengthPicker"
        anchors.fill: parent
        preventStealing: true  // the page scrolls vertically too: the slide is ours
        onPressAndHold: picker.openList(true)
        onPositionChanged: mouse => { if (picker.sliding) picker.focusedIndex = picker.indexAt(mouse.y) }
        onReleased: if (picker.sliding) picker.pick(picker.focusedIndex)
        onClicked: picker.openList(false)
    }

    // Over the box, the chosen length on top of where it is shown; an item of the picker
    // (not a popup) so that the press that opened it keeps sliding over it.
    Rectangle {
        id: list
        objectName: "keyLengthList"
        visible: false
        y: -picker.currentIndex * picker.height
        width: picker.width
        height: options.height
        radius: 4
        color: Theme.card
        border.width: 1
        border.color: Theme.divider
        Keys.onUpPressed: picker.focusedIndex = Math.max(0, picker.focusedIndex - 1)
        Keys.onDownPressed: picker.focusedIndex = Math.min(picker.lengths.length - 1, picker.focusedIndex + 1)
        Keys.onReturnPressed: picker.pick(picker.focusedIndex)
        Keys.onEnterPressed: picker.pick(picker.focusedIndex)
        // Escape closes the list, not the page.
        Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape
        Keys.onEscapePressed: picker.closeList()
        onActiveFocusChanged: if (!activeFocus && !picker.sliding) picker.closeList()

        Column {
            id: options
            width: parent.width

            Repeater {
                model: picker.lengths
                delegate: Item {
                    id: option
                    required property int index
                    required property int modelData
                    readonly property bool focused: index === picker.focusedIndex
                    objectName: "keyLengthOption" + modelData
                    width: list.width
                    height: picker.height

                    Text {
                        anchors { left: parent.left; leftMargin: Units.w * 12; verticalCenter: parent.verticalCenter }
                        text: picker.logic.getDropDownMenuItem(option.modelData)
                        font: Theme.bodyLarge.font
                        color: Theme.bodyLarge.color
                    }
                    // The focused length: a thin border above and below, nothing else.
                    Repeater {
                        model: option.focused ? [0, option.height - picker.decoration.borderWidth] : []
                        delegate: Rectangle {
                            required property real modelData
                            y: modelData
                            width: option.width
                            height: picker.decoration.borderWidth
                            color: picker.decoration.borderColor
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !picker.sliding
                        hoverEnabled: true
                        onEntered: picker.focusedIndex = option.index
                        onClicked: picker.pick(option.index)
                    }
                }
            }
        }
    }
}
