import QtQuick
import QtQuick.Controls
import Velmora

// A switch in the theme's colours, whatever the system's palette: the track in the primary
// colour when on and in the unselected controls' colour when off, the knob white, light
// and dark alike (the Basic style would take the desktop's palette, which differs between
// machines and never matches the page).
Switch {
    id: control
    // Space toggles it (AbstractButton); Return and Enter too, as on a desktop.
    Keys.onReturnPressed: { toggle(); toggled() }
    Keys.onEnterPressed: { toggle(); toggled() }
    FocusRing { radius: height / 2 }
    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 40
        implicitHeight: 22
        x: control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.primary : Theme.unselectedControl
        Behavior on color { ColorAnimation { duration: 120 } }

        Rectangle {
            objectName: "switchKnob"
            // Right when on, or left where the layout is mirrored (right to left).
            x: control.checked !== control.mirrored ? parent.width - width - Sizes.switchKnobInset : Sizes.switchKnobInset
            y: Sizes.switchKnobInset
            width: parent.height - 2 * Sizes.switchKnobInset
            height: width
            radius: width / 2
            color: Theme.onFill
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
}
