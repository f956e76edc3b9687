import QtQuick
import Velmora

// A row of the free group (entries 8 to 10): amber signal, selection mark.
ServerRow {
    id: row
    property bool current: false
    signalColor: ServerEntry.freeSignal

    SelectionMark {
        objectName: row.objectName + "Mark"
        anchors.centerIn: parent
        current: row.current
    }
}
