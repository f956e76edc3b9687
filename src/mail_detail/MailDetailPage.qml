pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora

// One mail: sender, subject, date, the body (sanitised HTML, drawn as rich text) and the
// attachments, each opening its download link in the browser. A link in the body opens
// only after the user has seen its real address and confirmed it.
AppPage {
    id: page
    logic: MailDetailLogic {}
    readonly property MailDetailLogic mailLogic: logic as MailDetailLogic

    appBar: AppBar {
        title: qsTr("mail_detail")
    }

    ScrollingColumn {
        id: scroller
        objectName: "mailScroller"
        margin: Sizes.contentMargin
        spacing: Sizes.contentSpacing

        Repeater {
            model: [
                { label: "From: ", name: "mailFrom", value: page.mailLogic.mailFrom },
                { label: "Subject: ", name: "mailSubject", value: page.mailLogic.mailSubject },
                { label: "Date: ", name: "mailDate", value: page.mailLogic.mailDate }
            ]
            delegate: Row {
                required property var modelData
                width: scroller.columnWidth

                Text {
                    id: label
                    text: parent.modelData.label
                    font.family: Theme.titleMedium.font.family
                    font.pixelSize: Theme.titleMedium.font.pixelSize
                    font.bold: true
                    color: Theme.text
                }
                Text {
                    objectName: parent.modelData.name
                    width: parent.width - label.width
                    text: parent.modelData.value
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font.family: Theme.titleMedium.font.family
                    font.pixelSize: Theme.titleMedium.font.pixelSize
                    color: Theme.text
                }
            }
        }

        Rectangle {
            objectName: "bodyBox"
            width: scroller.columnWidth
            height: Math.max(page.height / 2, body.implicitHeight + 2 * Sizes.cardPadding)
            radius: Sizes.mailBodyRadius
            color: Theme.textPanel

            Text {
                id: body
                objectName: "mailBody"
                x: Sizes.cardPadding
                y: Sizes.cardPadding
                width: parent.width - 2 * Sizes.cardPadding
                // Rich text draws a subset of HTML and runs nothing; its images would
                // load through the engine, which refuses every request, and the
                // sanitised body names no remote address anyway.
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                // Rich text takes its links' colour from a style sheet, not from linkColor:
                // the theme's, readable on the body's grey box.
                text: "<html><head><style>a { color: " + Theme.textPanelLink + "; }</style></head><body>"
                      + page.mailLogic.mailBody + "</body></html>"
                color: Theme.onFill
                linkColor: Theme.textPanelLink
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMedium.pixelSize
                // The real address is shown first: a link's text may name another.
                onLinkActivated: link => linkDialog.ask(page.mailLogic.linkTarget(link))

                HoverHandler {
                    cursorShape: body.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }

        Text {
            text: qsTr("attachments")
            font.family: Theme.titleMedium.font.family
            font.pixelSize: Theme.titleMedium.font.pixelSize
            color: Theme.text
        }

        ListView {
            objectName: "attachmentStrip"
            width: scroller.columnWidth
            height: Sizes.attachmentHeight
            orientation: ListView.Horizontal
            spacing: Sizes.attachmentSpacing
            clip: true
            model: page.mailLogic.attachmentList
            delegate: Text {
                required property var modelData
                required property int index
                objectName: "attachment" + index
                width: Math.min(implicitWidth, 100)
                height: Sizes.attachmentHeight
                verticalAlignment: Text.AlignVCenter
                text: modelData.filename
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMedium.font.pixelSize
                font.underline: true
                color: Theme.primary

                MouseArea {
                    objectName: "attachment" + parent.index + "Area"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.mailLogic.openAttachment(parent.index)
                }
            }
        }
    }

    Dialog {
        id: linkDialog
        objectName: "linkDialog"
        property string target
        // Nothing to confirm for an address that would not open (mailto:, say).
        function ask(address) {
            if (address === "")
                return
            target = address
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(page.width - 2 * Sizes.dialogMargin, Sizes.dialogWidth)
        modal: true
        title: qsTr("open_link_title")

        Label {
            objectName: "linkTarget"
            width: parent.width
            text: linkDialog.target
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 6
            elide: Text.ElideRight
        }
        footer: DialogButtonBox {
            Button {
                objectName: "linkCancel"
                text: "Cancel"
                onClicked: linkDialog.close()
            }
            Button {
                objectName: "linkOpen"
                text: "Ok"
                onClicked: {
                    linkDialog.close()
                    page.mailLogic.openLink(linkDialog.target)
                }
            }
        }
    }
}
