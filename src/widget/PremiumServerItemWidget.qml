import QtQuick
import Velmora

// A row of the premium group (entries 1 to 7): green signal, selection mark.
ChoosableServerRow {
    signalColor: ServerEntry.premiumSignal
}
