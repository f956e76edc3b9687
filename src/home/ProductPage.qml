import QtQuick
import Velmora

// The tools tab: a heading and one card per tool. A tap shows the VPN tab, opens the
// tool's page, or opens the video site in the browser. It reads the central controller.
PageScaffold {
    id: page
    required property HomeLogic logic

    ScrollingColumn {
        margin: Sizes.pageMargin
        spacing: Sizes.cardSpacing

        // Full width with the text's own direction: at the right in a right-to-left language.
        Text {
            objectName: "productsTitle"
            width: parent.width
            leftPadding: Sizes.pageTitlePadding
            rightPadding: Sizes.pageTitlePadding
            topPadding: Sizes.pageTitlePadding
            text: qsTr("product")
            font.family: Theme.fontFamily
            font.pixelSize: Sizes.headingTextSize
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
