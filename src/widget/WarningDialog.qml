import QtQuick
import QtQuick.Controls
import Velmora

// A confirmation of the warning kind: the warning sign beside the question, then "Cancel"
// and "Ok". Each button closes it first; "Ok" then tells `confirmed`.
//
//     WarningDialog { id: resetDialog; title: qsTr("reset_email_name"); text: qsTr("random_email")
//                     namePrefix: "reset"; onConfirmed: page.mailLogic.initUsername(true) }
Dialog {
    id: dialog
    property string text
    // The buttons' object names are namePrefix + "Cancel" and namePrefix + "Ok".
    property string namePrefix
    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Sizes.dialogMargin : Sizes.dialogWidth, Sizes.dialogWidth)
    modal: true
    // The keys go to the dialog while it is open, first to "Cancel": Enter on a warning
    // should not do what it warns of. Tab moves to "Ok", Escape closes.
    focus: true
    onOpened: cancelButton.forceActiveFocus()

    Row {
        width: parent.width
        spacing: Sizes.dialogIconGap
        TintedIcon {
            objectName: dialog.namePrefix + "WarningSign"
            anchors.verticalCenter: parent.verticalCenter
            width: Sizes.symbolSize
            height: Sizes.symbolSize
            icon: "ic_info_outline_24.svg"
            tint: Theme.warning
        }
        Label {
            width: parent.width - (Sizes.symbolSize + Sizes.dialogIconGap)
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.text
            wrapMode: Text.Wrap
        }
    }
    footer: DialogButtonBox {
        Button {
            id: cancelButton
            objectName: dialog.namePrefix + "Cancel"
            text: "Cancel"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { radius: Sizes.fieldRadius }
            onClicked: dialog.close()
        }
        Button {
            objectName: dialog.namePrefix + "Ok"
            text: "Ok"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { radius: Sizes.fieldRadius }
            onClicked: {
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
