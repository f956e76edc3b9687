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

    readonly property real cardWidth: Math.min(Math.max(content.implicitWidth + 2 * Sizes.probeCardPadding, Sizes.probeCardLeastWidth),
                                               Sizes.probeCardMostWidth, (parent ? parent.width : 360) - 2 * Sizes.probeDialogMargin)
    readonly property real cardHeight: Math.min(Math.max(content.implicitHeight + 2 * Sizes.probeCardPadding, Sizes.probeCardLeastHeight),
                                                Sizes.probeCardMostHeight)

    // The card is the popup's one child, whose implicit size the popup takes; not the
    // deferred contentItem, as its parts have ids.
    Rectangle {
        implicitWidth: dialog.cardWidth
        implicitHeight: dialog.cardHeight
        radius: Sizes.dialogRadius
        color: Theme.dark ? Theme.card : Theme.background

        Row {
            id: content
            anchors.centerIn: parent
            Text {
                objectName: "loadingText"
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: Sizes.probeTextPadding
                rightPadding: Sizes.probeTextPadding
                text: qsTr("loading")
                font.pixelSize: Theme.bodyMedium.pixelSize
                color: Theme.text
            }
            Shape {
                id: spinner
                anchors.verticalCenter: parent.verticalCenter
                width: Sizes.smallIconSize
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
