import QtQuick
import Velmora

// The website directory: one card per recommended site; a tap opens it in the system
// browser and the page stays. The list is read once, when the page is ready.
AppPage {
    id: page
    logic: WebsiteLogic {}
    readonly property WebsiteLogic websiteLogic: logic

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
            height: card.height + 24

            Rectangle {
                id: card
                objectName: "website" + row.index
                x: 12
                y: 12
                width: row.width - 24
                height: Math.max(texts.implicitHeight, 24) + 24
                radius: 8
                color: Theme.card
                border.width: 1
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
                              leftMargin: 16; rightMargin: 8 }
                    spacing: 4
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
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    width: 24
                    height: 24
                    sourceSize: Qt.size(width, height)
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
