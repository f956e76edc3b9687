import QtQuick
import Velmora

// Reset the password: a code e-mailed to the account of this user name, then the new
// password with that code. Enter moves to the next field; on the code, the last, it resets.
AppPage {
    id: page
    logic: ForgetPasswordLogic {}
    readonly property ForgetPasswordLogic resetLogic: logic as ForgetPasswordLogic

    appBar: AppBar {
        title: "重置密码"
    }

    AccountForm {
        InputField {
            objectName: "usernameField"
            width: parent.width
            placeholderText: qsTr("input_username")
            pattern: "[a-z0-9]"
            limit: 50
            text: page.resetLogic.usernameInput
            onTextChanged: page.resetLogic.usernameInput = text
            onAccepted: passwordField.forceActiveFocus()
        }
        InputField {
            id: passwordField
            objectName: "passwordField"
            width: parent.width
            placeholderText: qsTr("inputPassword")
            hidden: true
            text: page.resetLogic.passwordInput
            onTextChanged: page.resetLogic.passwordInput = text
            onAccepted: retypeField.forceActiveFocus()
        }
        InputField {
            id: retypeField
            objectName: "retypeField"
            width: parent.width
            placeholderText: qsTr("retypePassword")
            hidden: true
            text: page.resetLogic.retypeInput
            onTextChanged: page.resetLogic.retypeInput = text
            onAccepted: codeRow.forceActiveFocus()
        }
        SendCodeRow {
            id: codeRow
            width: parent.width
            logic: page.resetLogic
            text: page.resetLogic.codeInput
            onTextChanged: page.resetLogic.codeInput = text
            onSendClicked: page.resetLogic.getVerificationCode()
            onAccepted: page.resetLogic.resetPassword()
        }

        actions: PrimaryButton {
            objectName: "resetButton"
            width: parent.width
            text: qsTr("resetPassword")
            busy: page.resetLogic.resetting
            onClicked: page.resetLogic.resetPassword()
        }
    }
}
