import QtQuick
import QtQuick.Controls
import Velmora

// The tools tab: a heading and one card per tool. A tap shows the VPN tab, opens the
// tool's page, or opens the video site in the browser. It reads the central controller.
PageScaffold {
    id: page
    required property HomeLogic logic

    component ToolCard: AbstractButton {
        id: card
        property string iconSource   // file name under assets/
        property bool largeIcon: false
        property string title
        property string description
        property real outlineOpacity: 0.3

        width: parent ? parent.width : 0
        implicitHeight: Math.max(texts.implicitHeight, 40) + 32
        padding: 0
        background: Rectangle {
            radius: 8
            color: card.down ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08) : "transparent"
            border.width: 1
            border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, card.outlineOpacity)
        }
        contentItem: Item {
            TintedIcon {
                id: icon
                objectName: "toolIcon"
                // The two tab icons are drawn 40 x 40, the three symbols 28 with 8 on either side.
                // Anchored, so that it follows its texts to the right in a right-to-left language.
                anchors { left: parent.left; leftMargin: card.largeIcon ? 16 : 14; verticalCenter: parent.verticalCenter }
                width: card.largeIcon ? 40 : 28
                height: width
                icon: card.iconSource
                tint: Theme.primary
            }
            Column {
                id: texts
                anchors { left: parent.left; leftMargin: 72; right: parent.right; rightMargin: 16
                          verticalCenter: parent.verticalCenter }
                spacing: 4
                // Aligned with the layout (mirrored right to left), whatever the text's direction.
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: card.title
                    wrapMode: Text.Wrap
                    font.family: Theme.titleMedium.font.family
                    font.pixelSize: Theme.titleMedium.font.pixelSize
                    font.bold: true
                    color: Theme.titleMedium.color
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: card.description
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium.font
                    color: Theme.secondaryHeader
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 24
        clip: true

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 16

            // Full width with the text's own direction: at the right in a right-to-left language.
            Text {
                objectName: "productsTitle"
                width: parent.width
                leftPadding: 12
                rightPadding: 12
                topPadding: 12
                text: qsTr("product")
                font.family: Theme.fontFamily
                font.pixelSize: Units.sp * 20
                font.bold: true
                color: Theme.text
            }
            ToolCard {
                objectName: "vpnCard"
                iconSource: "ic_vpn_outline_32.svg"
                largeIcon: true
                title: "VPN"
                description: qsTr("vpn_des")
                onClicked: page.logic.switchTab(0)
            }
            ToolCard {
                objectName: "tempMailCard"
                iconSource: "ic_email.svg"
                largeIcon: true
                title: qsTr("temp_mail")
                description: qsTr("temp_mail_des")
                onClicked: Pages.push("TempMailPage")
            }
            ToolCard {
                objectName: "ipLocationCard"
                iconSource: "ic_location_pin.svg"
                title: qsTr("ip_location")
                description: qsTr("ip_location_des")
                onClicked: Pages.push("MapPage")
            }
            ToolCard {
                objectName: "speedTestCard"
                iconSource: "ic_speed.svg"
                title: qsTr("speedtest")
                description: qsTr("youtube_test")
                onClicked: page.logic.openVideoSite()
            }
            ToolCard {
                objectName: "encryptChatCard"
                iconSource: "ic_enhanced_encryption.svg"
                title: qsTr("encrypt_chat")
                description: qsTr("encrypt_chat_des")
                outlineOpacity: 0.8
                onClicked: Pages.push("EncryptKeyListPage")
            }
        }
    }
}
