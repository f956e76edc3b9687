pragma ComponentBehavior: Bound
import QtQuick
import Velmora

// The named chat keys: a row per stored entry with its remark, a copy button and an open
// arrow; a tap elsewhere on the row opens the key too. The add action opens the editor.
AppPage {
    id: page
    logic: EncryptKeyListLogic {}
    readonly property EncryptKeyListLogic listLogic: logic as EncryptKeyListLogic

    appBar: AppBar {
        title: qsTr("secret_list")

        AppBarIconButton {
            objectName: "createKeyButton"
            icon: "ic_add_key.svg"
            toolTip: qsTr("create_new_key")
            onClicked: page.listLogic.createNewKey()
        }
    }

    ListView {
        id: list
        objectName: "keyList"
        anchors.fill: parent
        clip: true
        model: page.listLogic ? page.listLogic.keyList : []

        delegate: Item {
            id: row
            required property int index
            required property string modelData  // the entry text
            width: ListView.view.width
            height: card.height + 2 * Sizes.contentMargin

            Rectangle {
                id: card
                objectName: "keyRow" + row.index
                x: Sizes.contentMargin
                y: Sizes.contentMargin
                width: row.width - 2 * x
                height: Math.max(remark.implicitHeight, Sizes.rowHeight) + 2 * Sizes.keyRowPadding
                radius: Sizes.cardRadius
                color: Theme.card
                clip: true

                // The tap ripple: a soft wash while pressed.
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.text
                    opacity: rowArea.pressed ? 0.1 : 0
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                }
                MouseArea {
                    id: rowArea
                    objectName: "keyRowArea" + row.index
                    anchors.fill: parent
                    onClicked: page.listLogic.openKey(row.index)
                }
                Text {
                    id: remark
                    objectName: "keyRemark" + row.index
                    anchors {
                        left: parent.left; leftMargin: Sizes.keyRemarkInset
                        right: copyButton.left
                        verticalCenter: parent.verticalCenter
                    }
                    text: page.listLogic.remarkOf(row.modelData)
                    textFormat: Text.PlainText  // outside data: shown, never interpreted
                    elide: Text.ElideRight
                    font: Theme.titleMedium.font
                    color: Theme.titleMedium.color
                }
                IconButton {
                    id: copyButton
                    objectName: "copyKey" + row.index
                    focusGroup: "keyCopies"  // up and down: the same button of the next row
                    description: qsTr("copy_key")
                    anchors { right: openButton.left; verticalCenter: parent.verticalCenter }
                    icon: "ic_key.svg"
                    toolTip: qsTr("copy_key")
                    onClicked: page.listLogic.copyKey(row.index)
                }
                IconButton {
                    id: openButton
                    objectName: "openKey" + row.index
                    focusGroup: "keyOpeners"
                    description: qsTr("a11y_open")
                    anchors { right: parent.right; rightMargin: Sizes.keyRowPadding; verticalCenter: parent.verticalCenter }
                    icon: "ic_arrow_right.svg"
                    toolTip: qsTr("enter")
                    onClicked: page.listLogic.openKey(row.index)
                }
            }
        }
    }

    // What to do next, while there is no key.
    Text {
        objectName: "keyListEmpty"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: Sizes.noteMargin }
        visible: list.count === 0
        text: qsTr("key_list_empty")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Theme.bodyMedium.font
        color: Theme.mutedText
    }
}
