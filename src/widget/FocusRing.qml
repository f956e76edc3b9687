import QtQuick
import Velmora

// The keyboard's focus on a control: the one ring every control draws, a line in the
// theme's focus colour along its edge, shown only while the control has the focus from the
// keyboard (see KeyboardFocus); after a click nothing shows. A round control gives its
// radius, and a gap to draw the ring outside itself.
//
//     FocusRing { radius: Sizes.cardRadius }   // a child of the control it marks
Rectangle {
    id: ring
    property Item target: parent
    property real gap: 0

    objectName: (target ? target.objectName : "") + "FocusRing"
    x: -gap
    y: -gap
    z: 1  // over the control's own surfaces
    width: target ? target.width + 2 * gap : 0
    height: target ? target.height + 2 * gap : 0
    color: "transparent"
    border.width: Sizes.focusRingWidth
    border.color: Theme.focusRing
    visible: target !== null && target.activeFocus && KeyboardFocus.item === target
}
