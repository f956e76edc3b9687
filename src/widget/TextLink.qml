import QtQuick
import QtQuick.Controls
import Velmora

// A text that acts as a button: "forgot password?", "create an account", …
AbstractButton {
    id: link
    property bool underline: false
    padding: Sizes.linkPadding
    contentItem: Text {
        text: link.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodyMedium.pixelSize
        font.underline: link.underline
        color: link.down ? Qt.darker(Theme.primary, 1.3) : Theme.primary
    }

    // Space presses it (AbstractButton); Return and Enter run it too, as on a desktop.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    FocusRing { radius: Sizes.cardRadius }
}
