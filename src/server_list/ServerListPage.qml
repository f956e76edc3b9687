pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Velmora

// The ten server entries in two groups, and the user's own servers in a third; a tap
// chooses one, the refresh action probes anew, "Add" imports a WireGuard configuration file.
AppPage {
    id: page
    logic: ServerListLogic {}
    readonly property ServerListLogic listLogic: logic as ServerListLogic
    readonly property HomeLogic homeLogic: Registry.find("HomeLogic") as HomeLogic
    readonly property var entries: listLogic ? listLogic.entries : []
    readonly property bool complete: entries.length === ServerEntry.listSize
    readonly property var ownServers: listLogic ? listLogic.ownServers : []

    appBar: AppBar {
        title: "Servers"
        titleWeight: Font.DemiBold

        AppBarIconButton {
            objectName: "refreshButton"
            description: qsTr("a11y_refresh")
            icon: "ic_refresh.svg"
            colour: Theme.primary
            toolTip: "点击更换所有服务器"
            onClicked: page.listLogic.refresh()
        }
    }

    ScrollingColumn {
        id: body
        objectName: "serverList"
        margin: Sizes.serverListMargin

        ServerGroupHeading { lead: "Premuim " }
        Item { width: 1; height: Sizes.serverHeadingGap }
        Repeater {
            model: page.complete ? page.entries.slice(0, ServerEntry.premiumCount) : []
            delegate: Item {
                id: premium
                required property string modelData
                required property int index
                width: body.columnWidth
                height: premiumRow.implicitHeight + 2 * Sizes.serverRowGap
                PremiumServerItemWidget {
                    id: premiumRow
                    objectName: "premiumServer" + premium.index
                    y: Sizes.serverRowGap
                    width: parent.width
                    entry: premium.modelData
                    current: page.homeLogic !== null && premium.modelData === page.homeLogic.currentNode
                    onTapped: page.listLogic.chooseEntry(premium.modelData)
                }
            }
        }
        Item { width: 1; height: Sizes.serverGroupGap }
        ServerGroupHeading { lead: "Free " }
        Item { width: 1; height: Sizes.serverHeadingGap }
        Repeater {
            model: page.complete ? page.entries.slice(ServerEntry.premiumCount, ServerEntry.listSize) : []
            delegate: Item {
                id: free
                required property string modelData
                required property int index
                width: body.columnWidth
                height: freeRow.implicitHeight + 2 * Sizes.serverRowGap
                FreeServerItemWidget {
                    id: freeRow
                    objectName: "freeServer" + free.index
                    y: Sizes.serverRowGap
                    width: parent.width
                    entry: free.modelData
                    current: page.homeLogic !== null && free.modelData === page.homeLogic.currentNode
                    onTapped: page.listLogic.chooseEntry(free.modelData)
                }
            }
        }

        Item { width: 1; height: Sizes.serverGroupGap }
        Item {
            width: body.columnWidth
            height: Math.max(ownHeading.implicitHeight, addButton.implicitHeight)
            Text {
                id: ownHeading
                objectName: "ownServersHeading"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("my_servers")
                font.pixelSize: Theme.bodyMedium.pixelSize
                font.bold: true
                color: Theme.text
            }
            TextLink {
                id: addButton
                objectName: "addOwnServerButton"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                text: qsTr("add_own_server")
                onClicked: configurationPicker.open()
            }
        }
        Text {
            objectName: "ownServersEmpty"
            visible: page.ownServers.length === 0
            width: body.columnWidth
            topPadding: Sizes.serverRowGap
            wrapMode: Text.Wrap
            text: qsTr("own_servers_empty")
            font.pixelSize: Sizes.noteTextSize
            color: Theme.mutedText
        }
        Item { width: 1; height: Sizes.ownServersGap }
        Repeater {
            model: page.ownServers
            delegate: Column {
                id: own
                required property var modelData
                required property int index
                width: body.columnWidth
                topPadding: Sizes.serverRowGap
                ChoosableServerRow {
                    objectName: "ownServer" + own.index
                    width: parent.width
                    entry: own.modelData.entry
                    signalColor: Theme.primary
                    current: page.homeLogic !== null && own.modelData.entry === page.homeLogic.currentNode
                    onTapped: page.listLogic.chooseEntry(own.modelData.entry)
                }
                Row {
                    anchors.right: parent.right
                    TextLink {
                        objectName: "ownServer" + own.index + "Rename"
                        text: qsTr("rename")
                        onClicked: renameDialog.ask(own.modelData.entry, own.modelData.name)
                    }
                    TextLink {
                        objectName: "ownServer" + own.index + "Delete"
                        text: qsTr("delete")
                        onClicked: deleteDialog.ask(own.modelData.entry, own.modelData.name)
                    }
                }
            }
        }
    }

    FileDialog {
        id: configurationPicker
        objectName: "configurationPicker"
        title: qsTr("add_own_server")
        nameFilters: ["WireGuard (*.conf)", "* (*)"]
        onAccepted: page.listLogic.importConfiguration(selectedFile)
    }

    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        property string entry
        function ask(entry, name) {
            renameDialog.entry = entry
            nameField.text = name
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(page.width - 2 * Sizes.dialogMargin, Sizes.dialogWidth)
        modal: true
        title: qsTr("rename")
        InputField {
            id: nameField
            objectName: "renameField"
            width: parent.width
            limit: 64
        }
        footer: DialogButtonBox {
            Button {
                objectName: "renameCancel"
                text: "Cancel"
                onClicked: renameDialog.close()
            }
            Button {
                objectName: "renameOk"
                text: "Ok"
                onClicked: {
                    renameDialog.close()
                    page.listLogic.renameOwnServer(renameDialog.entry, nameField.text)
                }
            }
        }
    }

    // A warning before a server the user set up goes for good.
    WarningDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property string entry
        property string name
        function ask(entry, name) {
            deleteDialog.entry = entry
            deleteDialog.name = name
            open()
        }
        namePrefix: "delete"
        title: qsTr("delete")
        text: qsTr("own_server_delete_confirm").arg(deleteDialog.name)
        onConfirmed: page.listLogic.removeOwnServer(deleteDialog.entry)
    }

    ProbeLoadingDialog {
        visible: page.listLogic !== null && page.listLogic.probing
    }
}
