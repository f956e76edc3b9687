import QtQuick
import Velmora

// Create an account: a code e-mailed to the address, then name, password, address and code.
// Enter moves to the next field; on the code, the last, it signs up.
AppPage {
    id: page
    logic: RegisterLogic {}
    readonly property RegisterLogic registerLogic: logic as RegisterLogic

    appBar: AppBar {
        title: "创建账户"
    }

    AccountForm {
        InputField {
            objectName: "usernameField"
            width: parent.width
            placeholderText: qsTr("input_username")
            pattern: "[a-z0-9]"
            limit: 50
            text: page.registerLogic.usernameInput
            onTextChanged: page.registerLogic.usernameInput = text
            onAccepted: passwordField.forceActiveFocus()
        }
        InputField {
            id: passwordField
            objectName: "passwordField"
            width: parent.width
            placeholderText: qsTr("inputPassword")
            hidden: true
            text: page.registerLogic.passwordInput
            onTextChanged: page.registerLogic.passwordInput = text
            onAccepted: retypeField.forceActiveFocus()
        }
        InputField {
            id: retypeField
            objectName: "retypeField"
            width: parent.width
            placeholderText: qsTr("retypePassword")
            hidden: true
            text: page.registerLogic.retypeInput
            onTextChanged: page.registerLogic.retypeInput = text
            onAccepted: emailField.forceActiveFocus()
        }
        InputField {
            id: emailField
            objectName: "emailField"
            width: parent.width
            placeholderText: qsTr("inputEmail")
            pattern: "[a-zA-Z0-9@\\.]"
            inputMethodHints: Qt.ImhEmailCharactersOnly
            text: page.registerLogic.emailInput
            onTextChanged: page.registerLogic.emailInput = text
            onAccepted: codeRow.forceActiveFocus()
        }
        SendCodeRow {
            id: codeRow
            width: parent.width
            logic: page.registerLogic
            text: page.registerLogic.codeInput
            onTextChanged: page.registerLogic.codeInput = text
            onSendClicked: page.registerLogic.getVerificationCode()
            onAccepted: page.registerLogic.registerAccount()
        }

        actions: [
            PrimaryButton {
                objectName: "signUpButton"
                width: parent.width
                text: qsTr("signUp")
                busy: page.registerLogic.registering
                onClicked: page.registerLogic.registerAccount()
            },
            TextLink {
                objectName: "loginLink"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "已有账号？去登录"
                onClicked: page.registerLogic.backToLogin()
            }
        ]
    }
}
