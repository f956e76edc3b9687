pragma ComponentBehavior: Bound
import QtQuick
import Velmora

// The website directory: one card per recommended site; a tap opens it in the system
// browser and the page stays. The list is read once, when the page is ready.
AppPage {
    id: page
    logic: WebsiteLogic {}
    readonly property WebsiteLogic websiteLogic: logic as WebsiteLogic

    appBar: AppBar {
        title: "网址导航"
    }

    ListView {
        objectName: "websites"
        anchors.fill: parent
        clip: true
        model: page.websiteLogic.websites

        delegate: Item {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            height: card.height + 2 * Sizes.pageMargin

            Rectangle {
                id: card
                objectName: "website" + row.index
                x: Sizes.pageMargin
                y: Sizes.pageMargin
                width: row.width - 2 * Sizes.pageMargin
                height: Math.max(texts.implicitHeight, Sizes.iconSize) + 2 * Sizes.cardPadding
                radius: Sizes.cardRadius
                color: Theme.card
                border.width: Sizes.hairline
                border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.3)

                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.primary
                    opacity: press.pressed ? 0.12 : 0
                }
                Column {
                    id: texts
                    anchors { left: parent.left; right: arrow.left; verticalCenter: parent.verticalCenter
                              leftMargin: Sizes.rowInset; rightMargin: Sizes.rowGap }
                    spacing: Sizes.titleSpacing
                    Text {
                        width: parent.width
                        text: row.modelData.name || ""
                        textFormat: Text.PlainText  // outside data: shown, never interpreted
                        wrapMode: Text.Wrap
                        font: Theme.titleMedium.font
                        color: Theme.titleMedium.color
                    }
                    Text {
                        width: parent.width
                        text: row.modelData.desc || ""
                        textFormat: Text.PlainText  // outside data: shown, never interpreted
                        wrapMode: Text.Wrap
                        font: Theme.bodyMedium.font
                        color: Theme.bodyMedium.color
                    }
                }
                Image {
                    id: arrow
                    anchors { right: parent.right; rightMargin: Sizes.cardPadding; verticalCenter: parent.verticalCenter }
                    width: Sizes.iconSize
                    height: Sizes.iconSize
                    sourceSize.width: Math.round(width)
                    sourceSize.height: Math.round(height)
                    source: "qrc:/Velmora/assets/ic_arrow_right.svg"
                }
                MouseArea {
                    id: press
                    anchors.fill: parent
                    onClicked: page.websiteLogic.open(row.index)
                }
            }
        }
    }
}
