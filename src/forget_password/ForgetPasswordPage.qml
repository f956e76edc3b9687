import QtQuick
import Velmora

// Reset the password: a code e-mailed to the account of this user name, then the new
// password with that code.
AppPage {
    id: page
    logic: ForgetPasswordLogic {}
    readonly property ForgetPasswordLogic resetLogic: logic

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    AppBar {
        id: appBar
        title: "重置密码"
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: form.height + 48
        clip: true

        Column {
            id: form
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            InputField {
                objectName: "usernameField"
                width: parent.width
                placeholderText: qsTr("input_username")
                pattern: "[a-z0-9]"
                limit: 50
                text: page.resetLogic.usernameInput
                onTextChanged: page.resetLogic.usernameInput = text
            }
            InputField {
                objectName: "passwordField"
                width: parent.width
                placeholderText: qsTr("inputPassword")
                hidden: true
                text: page.resetLogic.passwordInput
                onTextChanged: page.resetLogic.passwordInput = text
            }
            InputField {
                objectName: "retypeField"
                width: parent.width
                placeholderText: qsTr("retypePassword")
                hidden: true
                text: page.resetLogic.retypeInput
                onTextChanged: page.resetLogic.retypeInput = text
            }
            SendCodeRow {
                width: parent.width
                logic: page.resetLogic
                text: page.resetLogic.codeInput
                onTextChanged: page.resetLogic.codeInput = text
                onSendClicked: page.resetLogic.getVerificationCode()
            }
            Item { width: 1; height: 8 }
            PrimaryButton {
                objectName: "resetButton"
                width: parent.width
                text: qsTr("resetPassword")
                busy: page.resetLogic.resetting
                onClicked: page.resetLogic.resetPassword()
            }
        }
    }
}
