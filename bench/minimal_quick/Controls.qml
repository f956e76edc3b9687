import QtQuick
import QtQuick.Controls

// The minimal window once more, its text inside a Quick Controls StackView, as the
// program's pages are: what importing the controls adds to start-up and memory.
Window {
    width: 360
    height: 640
    visible: true
    title: "minimal controls"

    StackView {
        anchors.fill: parent
        initialItem: Text {
            text: "Hello"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
