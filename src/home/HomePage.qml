import QtQuick
import QtQuick.Layouts
import Velmora

// The home frame: the three tabs in a pager that only the navigation bar moves, and the
// bottom navigation bar. It stays at the bottom of the page stack for the whole run.
//
// The tabs' Loaders and the bar's delegates use this page's id. Qt 6.4's qmllint takes that
// only under "pragma ComponentBehavior: Bound", which in Qt 6.4 keeps a Loader from making
// its component; those lines turn the warning off.
AppPage {
    id: home
    logic: HomeLogic {}
    readonly property HomeLogic homeLogic: logic as HomeLogic

    StackLayout {
        id: pager
        objectName: "pager"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: navigationBar.top }
        currentIndex: home.homeLogic.pageController.currentPage

        VPNPage { logic: home.homeLogic }
        // The other tabs are made on their first visit and then kept: the first frame
        // only needs the VPN tab.
        Loader {
            active: pager.currentIndex === 1 || item !== null
            sourceComponent: Component { ProductPage { logic: home.homeLogic } }  // qmllint disable unqualified
        }
        Loader {
            active: pager.currentIndex === 2 || item !== null
            sourceComponent: Component { MySettingPage { logic: home.homeLogic } }  // qmllint disable unqualified
        }
    }

    Rectangle {
        id: navigationBar
        objectName: "navigationBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: row.implicitHeight
        color: Theme.background

        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: Sizes.hairline
            color: Theme.divider
            opacity: 0.3
        }

        RowLayout {
            id: row
            anchors.fill: parent
            spacing: 0

            Repeater {
                model: [
                    { label: "VPN", icon: "ic_vpn_outline_32.svg", activeIcon: "ic_vpn_filled_32.svg" },
                    { label: qsTr("product"), icon: "ic_products_outline_32.svg", activeIcon: "ic_products_filled_32.svg" },
                    { label: qsTr("setting"), icon: "ic_settings_outline_32.svg", activeIcon: "ic_settings_filled_32.svg" }
                ]
                delegate: BottomNavItem {
                    required property var modelData
                    required property int index
                    objectName: "tab" + index
                    Layout.fillWidth: true
                    label: modelData.label
                    icon: modelData.icon
                    activeIcon: modelData.activeIcon
                    active: home.homeLogic.tabIndex === index  // qmllint disable unqualified
                    onClicked: home.homeLogic.switchTab(index)  // qmllint disable unqualified
                }
            }
        }
    }
}
