import QtQuick
import Velmora

// An action of a top bar: an IconButton in the bar's icon colour.
IconButton {
    colour: Theme.appBarIcon
}
