import QtQuick
import QtQuick.Controls
import Velmora

// The settings tab: the version with its update status, the website directory, start at
// login, the leak-protection switches and the account panel, which follows the central
// controller's token.
PageScaffold {
    id: page
    required property HomeLogic logic

    ScrollingColumn {
        margin: Sizes.pageMargin

        // Full width with the text's own direction: at the right in a right-to-left language.
        Text {
            objectName: "settingsTitle"
            width: parent.width
            leftPadding: Sizes.pageTitlePadding
            rightPadding: Sizes.pageTitlePadding
            topPadding: Sizes.pageTitlePadding
            bottomPadding: Sizes.pageTitlePadding
            text: qsTr("setting")
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleLarge.pixelSize
            font.bold: true
            color: Theme.text
        }

        SettingRow {
            objectName: "versionRow"
            iconSource: "ic_info_outline_24.svg"
            // The provider's profile names the deployment beside the version.
            title: qsTr("appVersion") + page.logic.version
                   + (page.logic.profileName !== "" ? " · " + page.logic.profileName : "")
            subtitle: page.logic.updateStatus
            onClicked: page.logic.openOfficialSite()
        }

        SettingRow {
            objectName: "websiteRow"
            iconSource: "ic_navigation_24.svg"
            title: "网址导航"
            subtitle: qsTr("快速导航网站地址")
            trailingSource: "qrc:/Velmora/assets/ic_arrow_right.svg"
            onClicked: Pages.push("WebsitePage")
        }

        // Start at login: an autostart entry that starts the program in the tray.
        SettingRow {
            id: startAtLoginRow
            objectName: "startAtLoginRow"
            iconSource: "ic_power.svg"
            title: qsTr("start_at_login")
            subtitle: qsTr("start_at_login_des")
            trailingSpace: startAtLoginSwitch.width
            onClicked: autostart.enabled = !autostart.enabled

            AutostartEntry {
                id: autostart
            }
            ThemedSwitch {
                id: startAtLoginSwitch
                objectName: "startAtLoginSwitch"
                Accessible.name: qsTr("start_at_login")  // the row's title
                anchors { right: parent.right; rightMargin: Sizes.trailingControlInset; verticalCenter: parent.verticalCenter }
                checked: autostart.enabled
                onToggled: autostart.enabled = checked
            }
        }

        // Leak protection, enforced by the tunnel service's firewall.
        SettingRow {
            objectName: "allowLocalNetworkRow"
            iconSource: "ic_lan.svg"
            title: qsTr("allow_local_network")
            subtitle: qsTr("allow_local_network_des")
            trailingSpace: allowLocalNetworkSwitch.width
            onClicked: page.logic.leakProtection.allowLocalNetwork = !page.logic.leakProtection.allowLocalNetwork

            ThemedSwitch {
                id: allowLocalNetworkSwitch
                objectName: "allowLocalNetworkSwitch"
                Accessible.name: qsTr("allow_local_network")  // the row's title
                anchors { right: parent.right; rightMargin: Sizes.trailingControlInset; verticalCenter: parent.verticalCenter }
                checked: page.logic.leakProtection.allowLocalNetwork
                onToggled: page.logic.leakProtection.allowLocalNetwork = checked
            }
        }

        SettingRow {
            objectName: "blockWithoutVpnRow"
            iconSource: "ic_shield.svg"
            title: qsTr("block_without_vpn")
            subtitle: qsTr("block_without_vpn_des")
            trailingSpace: blockWithoutVpnSwitch.width
            onClicked: page.logic.leakProtection.blockWithoutTunnel = !page.logic.leakProtection.blockWithoutTunnel

            ThemedSwitch {
                id: blockWithoutVpnSwitch
                objectName: "blockWithoutVpnSwitch"
                Accessible.name: qsTr("block_without_vpn")  // the row's title
                anchors { right: parent.right; rightMargin: Sizes.trailingControlInset; verticalCenter: parent.verticalCenter }
                checked: page.logic.leakProtection.blockWithoutTunnel
                onToggled: page.logic.leakProtection.blockWithoutTunnel = checked
            }
        }

        // Which apps bypass the tunnel, or alone use it: a page of its own.
        SettingRow {
            objectName: "splitTunnelRow"
            iconSource: "ic_unfold.svg"
            title: qsTr("split_tunnel")
            subtitle: qsTr("split_tunnel_des")
            trailingSource: "qrc:/Velmora/assets/ic_arrow_right.svg"
            onClicked: Pages.push("SplitTunnelPage")
        }

        // A lost connection: brought back on another server, and told on the desktop.
        SettingRow {
            objectName: "switchServersRow"
            iconSource: "ic_refresh.svg"
            title: qsTr("switch_servers_when_lost")
            subtitle: qsTr("switch_servers_when_lost_des")
            trailingSpace: switchServersSwitch.width
            onClicked: page.logic.connectionSettings.switchServersWhenLost = !page.logic.connectionSettings.switchServersWhenLost

            ThemedSwitch {
                id: switchServersSwitch
                objectName: "switchServersSwitch"
                Accessible.name: qsTr("switch_servers_when_lost")  // the row's title
                anchors { right: parent.right; rightMargin: Sizes.trailingControlInset; verticalCenter: parent.verticalCenter }
                checked: page.logic.connectionSettings.switchServersWhenLost
                onToggled: page.logic.connectionSettings.switchServersWhenLost = checked
            }
        }

        SettingRow {
            objectName: "desktopNotificationsRow"
            iconSource: "ic_notification.svg"
            title: qsTr("desktop_notifications")
            subtitle: qsTr("desktop_notifications_des")
            trailingSpace: desktopNotificationsSwitch.width
            onClicked: page.logic.connectionSettings.desktopNotifications = !page.logic.connectionSettings.desktopNotifications

            ThemedSwitch {
                id: desktopNotificationsSwitch
                objectName: "desktopNotificationsSwitch"
                Accessible.name: qsTr("desktop_notifications")  // the row's title
                anchors { right: parent.right; rightMargin: Sizes.trailingControlInset; verticalCenter: parent.verticalCenter }
                checked: page.logic.connectionSettings.desktopNotifications
                onToggled: page.logic.connectionSettings.desktopNotifications = checked
            }
        }

        // A report for support, shown before it is saved.
        SettingRow {
            objectName: "exportDiagnosticsRow"
            iconSource: "ic_report.svg"
            title: qsTr("export_diagnostics")
            subtitle: qsTr("export_diagnostics_des")
            trailingSource: "qrc:/Velmora/assets/ic_arrow_right.svg"
            onClicked: Pages.push("DiagnosticsPage")
        }

        // The account panel: signed in while the token is not empty.
        Item {
            width: parent.width
            height: (page.logic.token !== "" ? signedIn.implicitHeight : signIn.implicitHeight) + 2 * Sizes.formSpacing

            Column {
                id: signedIn
                objectName: "signedInPanel"
                visible: page.logic.token !== ""
                anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: Sizes.formSpacing }
                spacing: Sizes.formSpacing

                Text {
                    objectName: "userName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "用户名:" + page.logic.userName
                    textFormat: Text.PlainText  // outside data: shown, never interpreted
                    font: Theme.bodyLarge.font
                    color: Theme.bodyLarge.color
                }
                Button {
                    id: signOut
                    objectName: "signOutButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width
                    height: Sizes.signOutHeight
                    padding: 0
                    background: Rectangle {
                        radius: Sizes.pillRadius
                        color: signOut.pressed ? Qt.darker(Theme.danger, 1.15) : Theme.danger
                    }
                    contentItem: Text {
                        text: "注 销"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: Theme.titleMedium.font
                        color: Theme.onFill
                    }
                    onClicked: page.logic.logout()
                }
            }

            AbstractButton {
                id: signIn
                objectName: "signInLink"
                visible: page.logic.token === ""
                anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: Sizes.formSpacing }
                padding: Sizes.linkPadding
                text: "尚未登录,点此登录账号"
                Accessible.role: Accessible.Link
                contentItem: Text {
                    text: signIn.text
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Theme.titleSmall.font.family
                    font.pixelSize: Theme.titleSmall.font.pixelSize
                    font.weight: Theme.titleSmall.font.weight
                    font.underline: true
                    color: Theme.titleSmall.color
                }
                onClicked: Pages.push("LoginPage")
            }
        }
    }
}
