import QtQuick
import Velmora

// A row of the premium group (entries 1 to 7): green signal, selection mark.
ServerRow {
    id: row
    property bool current: false
    signalColor: ServerEntry.premiumSignal

    SelectionMark {
        objectName: row.objectName + "Mark"
        anchors.centerIn: parent
        current: row.current
    }
}
