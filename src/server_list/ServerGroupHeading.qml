import QtQuick
import Velmora

// A group heading: its first word bold, then "Servers" in regular weight.
Text {
    property string lead
    textFormat: Text.StyledText
    text: "<b>" + lead + "</b>Servers"
    font.pixelSize: Theme.bodyMedium.pixelSize
    color: Theme.text
}
