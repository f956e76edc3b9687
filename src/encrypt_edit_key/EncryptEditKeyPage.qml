import QtQuick
import QtQuick.Controls
import Velmora

// The key editor: a remark, the key length, the key (typed or generated) and Save. The
// delete action asks first, then drops what was typed and closes the editor.
AppPage {
    id: page
    logic: EncryptEditKeyLogic {}
    readonly property EncryptEditKeyLogic editLogic: logic

    appBar: AppBar {
        title: qsTr("secret_detail")

        AppBarIconButton {
            objectName: "deleteKeyButton"
            icon: "ic_delete.svg"
            colour: Theme.primary
            onClicked: deleteDialog.open()
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 2 * Units.w * 16
        clip: true

        Column {
            id: column
            x: Units.w * 16
            y: Units.w * 16
            width: parent.width - 2 * x

            Item { width: 1; height: Units.h * 12 }
            OutlinedField {
                objectName: "remarkField"
                width: column.width
                placeholderText: qsTr("input_remark")
                limit: 50
                source: page.editLogic.remarkText
                onEdited: text => page.editLogic.remarkText = text
            }
            Item { width: 1; height: Units.h * 16 }
            Text {
                width: column.width
                text: qsTr("select_secret_length")
                wrapMode: Text.Wrap
                font: Theme.bodyMedium.font
                color: Theme.bodyMedium.color
            }
            Item { width: 1; height: Units.h * 12 }
            KeyLengthPicker {
                id: picker
                width: column.width
                logic: page.editLogic
                z: 1  // its list opens over what follows
            }
            Item { width: 1; height: Units.h * 12 }
            OutlinedField {
                id: keyField
                objectName: "keyField"
                width: column.width
                placeholderText: qsTr("inputKey")
                limit: page.editLogic.keyLength
                source: page.editLogic.keyText
                onEdited: text => page.editLogic.keyText = text

                IconButton {
                    objectName: "randomKeyButton"
                    icon: "ic_refresh.svg"
                    onClicked: page.editLogic.randomKey()
                }
            }
            Text {
                objectName: "keyCounter"
                width: column.width
                topPadding: 4
                horizontalAlignment: Text.AlignRight
                text: page.editLogic.keyText.length + "/" + page.editLogic.keyLength
                font: Theme.bodySmall.font
                color: Theme.bodySmall.color
            }
            Item { width: 1; height: Units.h * 16 }
            Rectangle {
                objectName: "saveButton"
                width: column.width
                height: Units.h * 38
                radius: 5
                color: Theme.primary

                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.onFill
                    opacity: saveArea.pressed ? 0.2 : 0
                }
                Text {
                    anchors.centerIn: parent
                    text: qsTr("save").toUpperCase()
                    font.family: Theme.fontFamily
                    font.pixelSize: Units.sp * 16
                    color: Theme.onFill
                }
                MouseArea {
                    id: saveArea
                    anchors.fill: parent
                    onClicked: page.editLogic.save()
                }
            }
            Item { width: 1; height: Units.h * 16 }
        }
    }

    // A warning before the key goes.
    WarningDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        namePrefix: "delete"
        title: qsTr("delete_key")
        text: qsTr("delete_key_qa")
        onConfirmed: page.editLogic.discard()
    }
}
