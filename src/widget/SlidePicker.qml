pragma ComponentBehavior: Bound
import QtQuick
import Velmora

// A press-and-slide picker over the box that shows the chosen option (it fills that box):
// the options open in a list over the box, the chosen one where the box is (the list kept
// inside the window, and wider than the box where an option needs it); while the button is held the focused option follows the pointer, and
// the release picks it. `opensOnPress`: the press itself opens the list, else a press held
// a moment. A click that did not slide leaves the list open, for the mouse (a click on an
// option) and the keyboard (up, down, return; escape closes).
//
//     SlidePicker { objectName: "keyLengthPicker"; anchors.fill: parent; listName: "keyLengthList"
//                   options: logic.keyLengths; currentIndex: options.indexOf(logic.keyLength)
//                   function optionName(index, option) { return "keyLengthOption" + option }
//                   onPicked: index => logic.chooseLength(options[index]) }
MouseArea {
    id: picker
    property var options: []
    property int currentIndex: -1
    property bool opensOnPress: false
    property string listName
    property real textMargin: Sizes.fieldInset
    // The focused option: a thin line above and below it, nothing else.
    property real markWidth: Sizes.hairline
    property color markColor: Theme.divider
    property int focusedIndex: currentIndex
    property bool sliding: false
    readonly property bool opened: list.visible
    signal picked(int index)

    // What is chosen here, in words, for a screen reader.
    property string description

    // A screen reader meets a box to choose in, named by what it shows, or by what is
    // chosen in it while it shows nothing.
    Accessible.role: Accessible.ComboBox
    Accessible.name: currentIndex >= 0 && currentIndex < options.length ? optionText(options[currentIndex]) : description
    Accessible.description: description
    Accessible.onPressAction: picker.openList(false)
    // A stop of the Tab chain: Enter, Return or Space opens the list; the choice or Escape
    // gives the focus back to the box.
    activeFocusOnTab: true
    Accessible.focusable: true
    Keys.onSpacePressed: openList(false)
    Keys.onReturnPressed: openList(false)
    Keys.onEnterPressed: openList(false)
    FocusRing { radius: Sizes.fieldRadius }
    // What an option's item is named and what it shows; a picker declares its own.
    function optionName(index, option) { return "" }
    function optionText(option) { return String(option) }

    property point pressedAt
    property bool slid: false  // moved further than a click's jitter since the press

    preventStealing: true  // a page may scroll vertically too: the slide is ours
    onPressed: mouse => {
        pressedAt = Qt.point(mouse.x, mouse.y)
        slid = false
        if (opensOnPress)
            openList(true)
    }
    onPressAndHold: if (!opensOnPress) openList(true)
    onPositionChanged: mouse => {
        if (Math.abs(mouse.x - pressedAt.x) > Qt.styleHints.startDragDistance
                || Math.abs(mouse.y - pressedAt.y) > Qt.styleHints.startDragDistance)
            slid = true
        if (sliding)
            focusedIndex = indexAt(mouse.y)
    }
    onReleased: {
        if (!sliding)
            return
        if (opensOnPress && !slid)
            openList(false)  // a click: the list stays open
        else
            pick(focusedIndex)
    }
    onClicked: if (!opensOnPress) openList(false)

    function openList(bySliding) {
        if (!list.visible) {
            focusedIndex = currentIndex
            placeList()
        }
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
        if (index >= 0 && index < options.length)
            picked(index)
    }
    function indexAt(y) {
        return Math.max(0, Math.min(options.length - 1, Math.floor((y - list.y) / picker.height)))
    }
    // The chosen option over the box, unless that would put the list beyond the window.
    function placeList() {
        const corner = picker.mapToItem(null, 0, 0)
        let widest = 0
        for (let i = 0; i < optionRepeater.count; ++i)
            widest = Math.max(widest, optionRepeater.itemAt(i).naturalWidth)
        list.width = Math.max(picker.width, Math.min(widest, picker.Window.width - corner.x))
        const wanted = -Math.max(0, currentIndex) * picker.height
        list.y = Math.max(-corner.y, Math.min(wanted, picker.Window.height - corner.y - list.height))
    }

    Rectangle {
        id: list
        objectName: picker.listName
        visible: false
        width: picker.width  // see placeList
        height: column.height
        radius: Sizes.fieldRadius
        color: Theme.card
        border.width: Sizes.hairline
        border.color: Theme.divider
        Keys.onUpPressed: picker.focusedIndex = Math.max(0, picker.focusedIndex - 1)
        Keys.onDownPressed: picker.focusedIndex = Math.min(picker.options.length - 1, picker.focusedIndex + 1)
        Keys.onReturnPressed: { picker.pick(picker.focusedIndex); picker.forceActiveFocus() }
        Keys.onEnterPressed: { picker.pick(picker.focusedIndex); picker.forceActiveFocus() }
        // Escape closes the list, not the page.
        Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape
        Keys.onEscapePressed: { picker.closeList(); picker.forceActiveFocus() }
        onActiveFocusChanged: if (!activeFocus && !picker.sliding) picker.closeList()

        Column {
            id: column
            width: parent.width

            Repeater {
                id: optionRepeater
                model: picker.options
                delegate: Item {
                    id: option
                    required property int index
                    required property var modelData
                    readonly property bool focused: index === picker.focusedIndex
                    readonly property real naturalWidth: label.implicitWidth + 2 * picker.textMargin
                    objectName: picker.optionName(index, modelData)
                    width: list.width
                    height: picker.height

                    Text {
                        id: label
                        anchors {
                            left: parent.left; leftMargin: picker.textMargin
                            right: parent.right; rightMargin: picker.textMargin
                            verticalCenter: parent.verticalCenter
                        }
                        text: picker.optionText(option.modelData)
                        textFormat: Text.PlainText  // options may come from outside (the mailbox's domains)
                        elide: Text.ElideRight
                        font: Theme.bodyLarge.font
                        color: Theme.bodyLarge.color
                    }
                    Repeater {
                        model: option.focused ? [0, option.height - picker.markWidth] : []
                        delegate: Rectangle {
                            required property real modelData
                            y: modelData
                            width: option.width
                            height: picker.markWidth
                            color: picker.markColor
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
