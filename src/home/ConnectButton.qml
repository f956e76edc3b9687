import QtQuick
import Velmora

// The 150 x 150 connect button: its colour and symbol follow the tunnel stage, and a glow
// ring pulses behind it while connected. The ring's animation only runs while the ring
// can be seen. From the keyboard: Tab to it and Enter or Space, or its own key from
// anywhere on the VPN tab, Ctrl+Return (a window's main action, as mail and chat programs
// send with it); a screen reader gives that key in its description.
KeyControl {
    id: button
    property color colour
    property bool connected: false
    // What a screen reader says of it: the action a press takes.
    property string description
    signal tapped()

    Accessible.role: Accessible.Button
    Accessible.name: description
    Accessible.onPressAction: button.tapped()
    Accessible.description: connectKey.nativeText
    onActivated: button.tapped()
    ringGap: Sizes.focusRingGap
    ringRadius: width / 2 + Sizes.focusRingGap

    Shortcut {
        id: connectKey
        sequence: "Ctrl+Return"
        enabled: button.visible  // only while the VPN tab is what the window shows
        onActivated: button.tapped()
    }

    width: Sizes.connectButtonSize
    height: Sizes.connectButtonSize

    readonly property color ringColour: connected ? colour : "transparent"
    readonly property bool ringRuns: ringColour.a > 0 && visible && WindowActivity.visible

    Rectangle {
        id: ring
        objectName: "glowRing"
        anchors.centerIn: parent
        width: Sizes.connectButtonSize
        height: Sizes.connectButtonSize
        radius: width / 2
        color: button.ringColour
        opacity: 0.3
        visible: button.ringRuns

        SequentialAnimation {
            id: pulse
            running: button.ringRuns
            // The first cycle starts a moment after the button appears.
            PauseAnimation { duration: 100 }
            ParallelAnimation {
                loops: Animation.Infinite
                NumberAnimation {
                    target: ring; property: "scale"; from: 1; to: 1.7; duration: 2000
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
                }
                NumberAnimation { target: ring; property: "opacity"; from: 0.3; to: 0; duration: 2000 }
            }
            onRunningChanged: if (!running) { ring.scale = 1; ring.opacity = 0.3 }
        }
    }

    Rectangle {
        id: disc
        objectName: "connectDisc"
        anchors.fill: parent
        radius: width / 2
        color: button.colour
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    TintedIcon {
        objectName: button.connected ? "rocketSymbol" : "powerSymbol"
        anchors.centerIn: parent
        width: button.connected ? Sizes.connectedSymbolSize : Sizes.powerSymbolSize
        height: width
        icon: button.connected ? "rocket.svg" : "ic_power.svg"
        // The power symbol is always in the primary colour: on a primary disc (a pending or
        // lost tunnel) the button shows as a plain disc, as designed; the status line and
        // the failure reason under it say what is happening.
        tint: button.connected ? Theme.onFill : Theme.primary
    }

    // Tap feedback.
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.onFill
        opacity: tapArea.pressed ? 0.15 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    MouseArea {
        id: tapArea
        objectName: "connectButton"
        anchors.fill: parent
        // Only the disc answers, not the corners of its square.
        onClicked: (mouse) => {
            const dx = mouse.x - width / 2, dy = mouse.y - height / 2
            if (dx * dx + dy * dy <= width * width / 4)
                button.tapped()
        }
    }
}
