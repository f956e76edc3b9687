import QtQuick
import Velmora

// A row of the free group (entries 8 to 10): amber signal, selection mark.
ChoosableServerRow {
    signalColor: ServerEntry.freeSignal
}
