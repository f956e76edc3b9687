pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora

// "Split tunnelling": off, the chosen apps bypass the tunnel, or only they use it; the
// installed apps below with a search, the chosen ones first. While "Block connections
// without VPN" is on, a note says that apps outside the tunnel are let out all the same.
AppPage {
    id: page
    logic: SplitTunnelLogic {}
    readonly property SplitTunnelLogic splitLogic: logic as SplitTunnelLogic

    appBar: AppBar {
        title: qsTr("split_tunnel")
    }

    Column {
        id: head
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Sizes.pageMargin }
        spacing: Sizes.formSpacing

        Repeater {
            model: [
                { mode: "off", title: qsTr("split_tunnel_off"), subtitle: qsTr("split_tunnel_off_des") },
                { mode: "exclude", title: qsTr("split_tunnel_exclude"), subtitle: qsTr("split_tunnel_exclude_des") },
                { mode: "only", title: qsTr("split_tunnel_only"), subtitle: qsTr("split_tunnel_only_des") }
            ]
            delegate: AbstractButton {
                id: option
                required property var modelData
                objectName: "splitMode_" + modelData.mode
                width: head.width
                implicitHeight: Math.max(optionTexts.implicitHeight + 2 * Sizes.rowPadding, Sizes.rowHeight)
                padding: 0
                checkable: false
                readonly property bool current: page.splitLogic.mode === modelData.mode
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.title
                Accessible.description: modelData.subtitle
                Accessible.checkable: true
                Accessible.checked: current
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { radius: Sizes.rowRadius }
                onClicked: page.splitLogic.chooseMode(modelData.mode)
                background: Rectangle {
                    radius: Sizes.rowRadius
                    color: option.pressed ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12) : "transparent"
                }
                Item {
                    anchors.fill: parent
                    SelectionMark {
                        id: optionMark
                        anchors { left: parent.left; leftMargin: Sizes.rowInset; verticalCenter: parent.verticalCenter }
                        current: option.current
                    }
                    Column {
                        id: optionTexts
                        anchors { left: optionMark.right; leftMargin: Sizes.rowInset; right: parent.right; rightMargin: Sizes.rowInset
                                  verticalCenter: parent.verticalCenter }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            text: option.modelData.title
                            wrapMode: Text.Wrap
                            font: Theme.bodyLarge.font
                            color: Theme.bodyLarge.color
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            text: option.modelData.subtitle
                            wrapMode: Text.Wrap
                            font: Theme.bodyMedium.font
                            color: Theme.secondaryHeader
                        }
                    }
                }
            }
        }

        // How many running apps the service holds as chosen now: the choice at work.
        Text {
            objectName: "splitCaughtNote"
            visible: page.splitLogic.mode !== "off" && page.splitLogic.caught >= 0
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("split_tunnel_caught").arg(page.splitLogic.caught)
            font.pixelSize: Sizes.noteTextSize
            color: Theme.mutedText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // Blocking lets apps outside the tunnel out all the same: the user asked for them.
        Text {
            objectName: "splitBlockingNote"
            visible: page.splitLogic.blocking && page.splitLogic.mode !== "off"
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("split_tunnel_blocking_note")
            font.pixelSize: Sizes.noteTextSize
            color: Theme.warning
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        InputField {
            objectName: "splitSearchField"
            width: parent.width
            placeholderText: qsTr("split_tunnel_search")
            limit: 100
            text: page.splitLogic.search
            onTextChanged: page.splitLogic.search = text
        }
    }

    ListView {
        id: list
        objectName: "splitAppList"
        anchors { left: parent.left; right: parent.right; top: head.bottom; bottom: parent.bottom
                  leftMargin: Sizes.pageMargin; rightMargin: Sizes.pageMargin; topMargin: Sizes.formSpacing }
        clip: true
        model: page.splitLogic.apps
        // Ticks count only with a mode chosen, but can be set before: "off" keeps them.
        Accessible.role: Accessible.List
        Accessible.name: qsTr("split_tunnel_apps")
        ScrollBar.vertical: ScrollBar {}

        delegate: AbstractButton {
            id: appRow
            required property int index
            required property string appId
            required property string name
            required property string iconSource
            required property bool chosen
            objectName: "splitApp_" + appId
            width: list.width
            implicitHeight: Sizes.rowHeight
            padding: 0
            text: name
            Accessible.role: Accessible.CheckBox
            Accessible.name: name
            Accessible.checkable: true
            Accessible.checked: chosen
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { radius: Sizes.rowRadius }
            onClicked: page.splitLogic.toggleApp(appId)
            background: Rectangle {
                radius: Sizes.rowRadius
                color: appRow.pressed ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12) : "transparent"
            }
            Item {
                anchors.fill: parent
                Image {
                    id: appIcon
                    objectName: appRow.objectName + "Icon"
                    anchors { left: parent.left; leftMargin: Sizes.rowInset; verticalCenter: parent.verticalCenter }
                    width: Sizes.rowIconSize
                    height: Sizes.rowIconSize
                    sourceSize.width: Math.round(width)
                    sourceSize.height: Math.round(height)
                    source: appRow.iconSource
                    asynchronous: true
                }
                Text {
                    anchors { left: appIcon.right; leftMargin: Sizes.rowInset; right: appCheck.left; rightMargin: Sizes.rowInset
                              verticalCenter: parent.verticalCenter }
                    horizontalAlignment: Text.AlignLeft
                    text: appRow.name
                    textFormat: Text.PlainText  // from the apps' own files: shown, never interpreted
                    elide: Text.ElideRight
                    font: Theme.bodyLarge.font
                    color: Theme.bodyLarge.color
                }
                Rectangle {
                    id: appCheck
                    objectName: appRow.objectName + "Check"
                    anchors { right: parent.right; rightMargin: Sizes.rowInset; verticalCenter: parent.verticalCenter }
                    width: Sizes.smallIconSize + 2 * Sizes.markRingWidth
                    height: width
                    radius: Sizes.markRingWidth
                    color: appRow.chosen ? Theme.selectionMark : "transparent"
                    border.width: Sizes.markRingWidth
                    border.color: Theme.selectionMark
                    TintedIcon {
                        anchors.centerIn: parent
                        width: Sizes.smallIconSize
                        height: width
                        icon: "ic_check.svg"
                        tint: Theme.onFill
                        visible: appRow.chosen
                    }
                }
            }
        }
    }

    Text {
        objectName: "splitNoApps"
        anchors { left: list.left; right: list.right; top: list.top }
        visible: !page.splitLogic.reading && list.count === 0
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        text: qsTr("split_tunnel_no_apps")
        font.pixelSize: Sizes.noteTextSize
        color: Theme.mutedText
    }
}
