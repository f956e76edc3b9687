import QtQuick
import QtQuick.Controls
import Velmora

// The full-width action of a form: its label in upper case on the primary colour, or a
// small white spinner while `busy` (and then not usable).
Button {
    id: button
    property bool busy: false
    property bool upperCase: true

    enabled: !busy
    height: Sizes.controlHeight
    padding: 0
    background: Rectangle {
        radius: Sizes.cardRadius
        color: button.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary
        opacity: button.enabled || button.busy ? 1 : 0.5
    }
    contentItem: Item {
        Text {
            anchors.centerIn: parent
            visible: !button.busy
            text: button.upperCase ? button.text.toUpperCase() : button.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyLarge.pixelSize
            font.weight: Font.DemiBold
            color: Theme.onFill
        }
        BusyIndicator {
            objectName: button.objectName + "Spinner"
            anchors.centerIn: parent
            width: Sizes.spinnerSize
            height: Sizes.spinnerSize
            running: button.busy && WindowActivity.visible
            visible: button.busy
            palette.dark: Theme.onFill
        }
    }

    // Space presses it (AbstractButton); Return and Enter run it too, as on a desktop.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    FocusRing { radius: Sizes.cardRadius }
}
