import QtQuick
import Velmora

// A server row that can be chosen: its trailing control is the selection mark, filled
// while the row's entry is the current one. The caller gives the signal colour.
ServerRow {
    id: row
    property bool current: false

    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: current

    SelectionMark {
        objectName: row.objectName + "Mark"
        anchors.centerIn: parent
        current: row.current
    }
}
