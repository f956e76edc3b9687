import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Velmora

// The probe's modal loading dialog. The user cannot dismiss it: taps outside and back
// requests (a modal popup holds the window's shortcuts) are refused; the controller
// closes it.
Popup {
    id: dialog
    objectName: "probeLoadingDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    background: null
    Overlay.modal: Rectangle { color: Theme.scrim }

    readonly property real cardWidth: Math.min(Math.max(content.implicitWidth + 32, Units.w * 270), Units.w * 350,
                                               (parent ? parent.width : 360) - 16)
    readonly property real cardHeight: Math.min(Math.max(content.implicitHeight + 32, Units.h * 270), Units.h * 350)

    contentItem: Rectangle {
        implicitWidth: dialog.cardWidth
        implicitHeight: dialog.cardHeight
        radius: 12
        color: Theme.dark ? Theme.card : Theme.background

        Row {
            id: content
            anchors.centerIn: parent
            Text {
                objectName: "loadingText"
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 12
                rightPadding: 12
                text: qsTr("loading")
                font.pixelSize: 14
                color: Theme.text
            }
            Shape {
                id: spinner
                anchors.verticalCenter: parent.verticalCenter
                width: Units.r * 18
                height: width
                readonly property real stroke: Units.r * 2
                ShapePath {
                    strokeColor: Theme.primary
                    strokeWidth: spinner.stroke
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: spinner.width / 2
                        centerY: spinner.height / 2
                        radiusX: (spinner.width - spinner.stroke) / 2
                        radiusY: radiusX
                        startAngle: 0
                        sweepAngle: 270
                    }
                }
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: dialog.visible && WindowActivity.visible
                }
            }
        }
    }
}
