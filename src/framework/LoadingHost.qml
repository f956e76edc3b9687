import QtQuick
import QtQuick.Controls
import Velmora

// The shared loading indicator: a spinner in a small dark box in the middle of the window.
// It has no mask, so touches reach the page under it.
Item {
    Rectangle {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        width: Sizes.loadingBoxSize
        height: Sizes.loadingBoxSize
        radius: Sizes.loadingRadius
        color: Theme.loadingBackground
        visible: Loading.visible

        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible && WindowActivity.visible
            palette.dark: Theme.onFill
        }
    }
}
