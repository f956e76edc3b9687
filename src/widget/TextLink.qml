import QtQuick
import QtQuick.Controls
import Velmora

// A text that acts as a button: "forgot password?", "create an account", …
AbstractButton {
    id: link
    property bool underline: false
    padding: 8
    contentItem: Text {
        text: link.text
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.underline: link.underline
        color: link.down ? Qt.darker(Theme.primary, 1.3) : Theme.primary
    }
}
