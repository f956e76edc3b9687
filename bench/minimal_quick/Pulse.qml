import QtQuick

// The reference for idle CPU while connected: the same window with nothing but a 150 px
// disc and the pulsing ring behind it (2 s cycles, scale 1 to 1.7, opacity 0.3 to 0).
Window {
    width: 360
    height: 640
    visible: true
    title: "minimal pulse"

    Rectangle {
        id: ring
        anchors.centerIn: parent
        width: 150
        height: 150
        radius: 75
        color: "#4caf50"
        opacity: 0.3

        ParallelAnimation {
            running: true
            loops: Animation.Infinite
            NumberAnimation {
                target: ring; property: "scale"; from: 1; to: 1.7; duration: 2000
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
            }
            NumberAnimation { target: ring; property: "opacity"; from: 0.3; to: 0; duration: 2000 }
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 150
        height: 150
        radius: 75
        color: "#4caf50"
    }
}
