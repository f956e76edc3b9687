import QtQuick
import Velmora

// The ten server entries in two groups; a tap chooses one, the refresh action probes anew.
AppPage {
    id: page
    logic: ServerListLogic {}
    readonly property ServerListLogic listLogic: logic
    readonly property HomeLogic homeLogic: Registry.find("HomeLogic")
    readonly property var entries: listLogic ? listLogic.entries : []
    readonly property bool complete: entries.length === ServerEntry.listSize

    appBar: AppBar {
        title: "Servers"
        titleWeight: Font.DemiBold

        AppBarIconButton {
            objectName: "refreshButton"
            icon: "ic_refresh.svg"
            colour: Theme.primary
            toolTip: "点击更换所有服务器"
            onClicked: page.listLogic.refresh()
        }
    }

    Flickable {
        objectName: "serverList"
        anchors.fill: parent
        contentHeight: column.height + 40
        clip: true

        Column {
            id: column
            x: 20
            y: 20
            width: parent.width - 40

            ServerGroupHeading { lead: "Premuim " }
            Item { width: 1; height: 20 }
            Repeater {
                model: page.complete ? page.entries.slice(0, ServerEntry.premiumCount) : []
                delegate: Item {
                    required property string modelData
                    required property int index
                    width: column.width
                    height: premiumRow.implicitHeight + 16
                    PremiumServerItemWidget {
                        id: premiumRow
                        objectName: "premiumServer" + index
                        y: 8
                        width: parent.width
                        entry: modelData
                        current: page.homeLogic !== null && modelData === page.homeLogic.currentNode
                        onTapped: page.listLogic.chooseEntry(modelData)
                    }
                }
            }
            Item { width: 1; height: 30 }
            ServerGroupHeading { lead: "Free " }
            Item { width: 1; height: 20 }
            Repeater {
                model: page.complete ? page.entries.slice(ServerEntry.premiumCount, ServerEntry.listSize) : []
                delegate: Item {
                    required property string modelData
                    required property int index
                    width: column.width
                    height: freeRow.implicitHeight + 16
                    FreeServerItemWidget {
                        id: freeRow
                        objectName: "freeServer" + index
                        y: 8
                        width: parent.width
                        entry: modelData
                        current: page.homeLogic !== null && modelData === page.homeLogic.currentNode
                        onTapped: page.listLogic.chooseEntry(modelData)
                    }
                }
            }
        }
    }

    ProbeLoadingDialog {
        visible: page.listLogic !== null && page.listLogic.probing
    }
}
