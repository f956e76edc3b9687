pragma ComponentBehavior: Bound
import QtQuick
import Velmora

// The operators' notices: one card per line of the stored text, a divider between cards.
// The list is read once, when the page is ready.
AppPage {
    id: page
    logic: NotifyLogic {}
    readonly property NotifyLogic notifyLogic: logic as NotifyLogic

    appBar: AppBar {
        title: "通知"
    }

    ListView {
        id: list
        objectName: "notifications"
        anchors.fill: parent
        clip: true
        model: page.notifyLogic.notifications

        delegate: Item {
            id: row
            required property string modelData
            required property int index
            width: ListView.view.width
            height: card.height + 2 * Sizes.pageMargin + divider.height

            Rectangle {
                id: card
                objectName: "notification" + row.index
                x: Sizes.pageMargin
                y: Sizes.pageMargin
                width: row.width - 2 * Sizes.pageMargin
                height: label.implicitHeight + 2 * Sizes.cardPadding
                radius: Sizes.cardRadius
                color: Theme.card
                border.width: Sizes.hairline
                border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.3)

                // The ordinary press feedback of a button; a notice does nothing more.
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.primary
                    opacity: press.pressed ? 0.12 : 0
                }
                Text {
                    id: label
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: Sizes.cardPadding }
                    text: row.modelData
                    textFormat: Text.PlainText  // outside data: shown, never interpreted
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium.font
                    color: Theme.bodyMedium.color
                }
                MouseArea {
                    id: press
                    anchors.fill: parent
                }
            }
            Rectangle {
                id: divider
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: row.index < list.count - 1 ? Sizes.hairline : 0
                color: Theme.divider
            }
        }
    }
}
