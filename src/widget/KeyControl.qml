import QtQuick
import Velmora

// A control drawn from plain items that the keyboard reaches: a stop of the Tab chain with
// the focus ring, run by Enter, Return or Space (`activated`). Controls of one `focusGroup`
// (a list's rows, the bottom bar's tabs) also reach each other with the arrow keys: up and
// down, or left and right along a row (`across`, mirrored right to left).
//
//     KeyControl { focusGroup: "servers"; onActivated: … }
Item {
    id: control
    property string focusGroup
    property bool across: false
    property alias ringRadius: ring.radius
    property alias ringGap: ring.gap
    signal activated()

    activeFocusOnTab: true
    Accessible.focusable: true

    Keys.onPressed: event => {
        if (event.modifiers & ~Qt.KeypadModifier)
            return
        switch (event.key) {
        case Qt.Key_Space:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            event.accepted = true
            control.activated()
            break
        case Qt.Key_Up:
        case Qt.Key_Down:
            if (!control.across)
                event.accepted = KeyboardFocus.step(control, event.key === Qt.Key_Down ? 1 : -1)
            break
        case Qt.Key_Left:
        case Qt.Key_Right:
            // Along the reading order: to the left is onwards where the layout is mirrored.
            if (control.across)
                event.accepted = KeyboardFocus.step(control, (event.key === Qt.Key_Right) !== control.LayoutMirroring.enabled ? 1 : -1)
            break
        }
    }

    FocusRing {
        id: ring
        target: control
    }
}
