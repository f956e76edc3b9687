import QtQuick
import Velmora

// The key editor: a remark, the key length, the key (typed or generated) and Save. The
// delete action asks first, then drops what was typed and closes the editor.
AppPage {
    id: page
    logic: EncryptEditKeyLogic {}
    readonly property EncryptEditKeyLogic editLogic: logic as EncryptEditKeyLogic

    appBar: AppBar {
        title: qsTr("secret_detail")

        AppBarIconButton {
            objectName: "deleteKeyButton"
            description: qsTr("delete_key")
            icon: "ic_delete.svg"
            colour: Theme.primary
            onClicked: deleteDialog.open()
        }
    }

    ScrollingColumn {
        id: body
        margin: Sizes.editorMargin

        Item { width: 1; height: Sizes.editorGap }
        OutlinedField {
            objectName: "remarkField"
            width: body.columnWidth
            placeholderText: qsTr("input_remark")
            limit: 50
            source: page.editLogic.remarkText
            onEdited: text => page.editLogic.remarkText = text
        }
        Item { width: 1; height: Sizes.editorSectionGap }
        Text {
            width: body.columnWidth
            text: qsTr("select_secret_length")
            wrapMode: Text.Wrap
            font: Theme.bodyMedium.font
            color: Theme.bodyMedium.color
        }
        Item { width: 1; height: Sizes.editorGap }
        KeyLengthPicker {
            id: picker
            width: body.columnWidth
            logic: page.editLogic
            z: 1  // its list opens over what follows
        }
        Item { width: 1; height: Sizes.editorGap }
        OutlinedField {
            id: keyField
            objectName: "keyField"
            width: body.columnWidth
            placeholderText: qsTr("inputKey")
            limit: page.editLogic.keyLength
            source: page.editLogic.keyText
            onEdited: text => page.editLogic.keyText = text

            IconButton {
                objectName: "randomKeyButton"
                description: qsTr("a11y_random_key")
                icon: "ic_refresh.svg"
                onClicked: page.editLogic.randomKey()
            }
        }
        Text {
            objectName: "keyCounter"
            width: body.columnWidth
            topPadding: Sizes.counterGap
            horizontalAlignment: Text.AlignRight
            text: page.editLogic.keyText.length + "/" + page.editLogic.keyLength
            font: Theme.bodySmall.font
            color: Theme.bodySmall.color
        }
        Item { width: 1; height: Sizes.editorSectionGap }
        // Enter or Space saves too.
        KeyControl {
            objectName: "saveButton"
            width: body.columnWidth
            height: Sizes.saveButtonHeight
            ringRadius: Sizes.saveButtonRadius
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("save")
            onActivated: page.editLogic.save()

            Rectangle {
                anchors.fill: parent
                radius: Sizes.saveButtonRadius
                color: Theme.primary
            }
            Rectangle {
                anchors.fill: parent
                radius: Sizes.saveButtonRadius
                color: Theme.onFill
                opacity: saveArea.pressed ? 0.2 : 0
            }
            Text {
                anchors.centerIn: parent
                text: qsTr("save").toUpperCase()
                font.family: Theme.fontFamily
                font.pixelSize: Sizes.chatTextSize
                color: Theme.onFill
            }
            MouseArea {
                id: saveArea
                anchors.fill: parent
                onClicked: page.editLogic.save()
            }
        }
        Item { width: 1; height: Sizes.editorSectionGap }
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
