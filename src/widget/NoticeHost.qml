import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora

// Shows the notices of the queue at the top of the window, floating, with what lies
// behind the notice blurred (or, where no blur can be drawn, on an opaque card). A swipe
// sends a notice away.
Item {
    id: host
    property Item blurSource

    Item {
        id: card
        objectName: "notice"
        x: Sizes.noticeMargin
        width: host.width - 2 * Sizes.noticeMargin
        height: label.implicitHeight + 2 * Sizes.noticePadding
        // Starts above the window, so that a notice shown while the host is being made
        // still slides in.
        property bool placed: false
        y: Notices.shown && placed ? 0 : -height - Sizes.noticeMargin
        Component.onCompleted: placed = true
        visible: Notices.text !== ""

        Behavior on y {
            NumberAnimation { duration: Notices.slideMilliseconds; easing.type: Easing.OutCirc }
        }

        // The software scene graph (offscreen, virtual machines, remote desktops) draws no
        // shader effects: there the blur would be missing and the page behind would show
        // through the text, so the card is drawn opaque instead.
        readonly property bool blurDrawn: GraphicsInfo.api !== GraphicsInfo.Software

        // What lies behind, blurred as a Gaussian of standard deviation 7, in the card's
        // shape. Made only where it is drawn: under the software scene graph the effect
        // would cost every frame of the slide and show nothing. (The ids outside the Loader's
        // component are fine at run time; Qt 6.4's qmllint takes them only with "pragma
        // ComponentBehavior: Bound", under which Qt 6.4's Loader makes nothing.)
        Loader {
            objectName: "noticeBlur"
            anchors.fill: parent
            active: card.blurDrawn
            sourceComponent: Item {
                ShaderEffectSource {
                    id: behind
                    anchors.fill: parent
                    sourceItem: host.blurSource  // qmllint disable unqualified
                    sourceRect: Qt.rect(card.x, card.y, card.width, card.height)  // qmllint disable unqualified
                    visible: false
                }
                GaussianBlur {
                    id: blurred
                    objectName: "noticeGaussian"
                    anchors.fill: parent
                    source: behind
                    deviation: 7
                    // Three deviations each side: the kernel's tail is what makes text unreadable.
                    radius: 21
                    samples: 43
                    visible: false
                }
                Rectangle {
                    id: shape
                    anchors.fill: parent
                    radius: Sizes.noticeRadius
                    visible: false
                }
                OpacityMask {
                    anchors.fill: parent
                    source: blurred
                    maskSource: shape
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: Sizes.noticeRadius
            visible: card.blurDrawn
            color: Theme.noticeTint
        }
        Rectangle {
            objectName: "opaqueNoticeCard"
            anchors.fill: parent
            radius: Sizes.noticeRadius
            visible: !card.blurDrawn
            color: Theme.card
        }
        Text {
            id: label
            objectName: "noticeText"
            anchors.fill: parent
            anchors.margins: Sizes.noticePadding
            text: Notices.text
            textFormat: Text.PlainText  // outside data: shown, never interpreted
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodyMedium.pixelSize
            font.weight: Font.Light
            color: Theme.icon
        }
        DragHandler {
            id: swipe
            target: null
            onActiveChanged: {
                if (!active && (Math.abs(translation.x) > 40 || translation.y < -20))
                    Notices.dismiss()
            }
        }
    }
}
