import QtQuick
import Velmora

// A server row that can be chosen: its trailing control is the selection mark, filled
// while the row's entry is the current one. The caller gives the signal colour. The arrow
// keys move between the rows of a list, and the current row takes the focus as it is made,
// so that they start from it.
ServerRow {
    id: row
    property bool current: false
    focusGroup: "servers"
    // Once the row is in the window. (Qt 6.4 declares Qt.callLater as a property holding a
    // function, which qmllint doubts.)
    Component.onCompleted: if (current) Qt.callLater(() => row.forceActiveFocus())  // qmllint disable type

    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: current

    SelectionMark {
        objectName: row.objectName + "Mark"
        anchors.centerIn: parent
        current: row.current
    }
}
