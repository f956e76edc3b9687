import QtQuick

// Same window size as the program's, so both render the same number of pixels.
Window {
    width: 360
    height: 640
    visible: true
    title: "minimal"

    Text {
        anchors.centerIn: parent
        text: "Hello"
    }
}
