import QtQuick
import Velmora

// Create an account: a code e-mailed to the address, then name, password, address and code.
AppPage {
    id: page
    logic: RegisterLogic {}
    readonly property RegisterLogic registerLogic: logic

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    AppBar {
        id: appBar
        title: "创建账户"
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
                text: page.registerLogic.usernameInput
                onTextChanged: page.registerLogic.usernameInput = text
            }
            InputField {
                objectName: "passwordField"
                width: parent.width
                placeholderText: qsTr("inputPassword")
                hidden: true
                text: page.registerLogic.passwordInput
                onTextChanged: page.registerLogic.passwordInput = text
            }
            InputField {
                objectName: "retypeField"
                width: parent.width
                placeholderText: qsTr("retypePassword")
                hidden: true
                text: page.registerLogic.retypeInput
                onTextChanged: page.registerLogic.retypeInput = text
            }
            InputField {
                objectName: "emailField"
                width: parent.width
                placeholderText: qsTr("inputEmail")
                pattern: "[a-zA-Z0-9@\\.]"
                inputMethodHints: Qt.ImhEmailCharactersOnly
                text: page.registerLogic.emailInput
                onTextChanged: page.registerLogic.emailInput = text
            }
            SendCodeRow {
                width: parent.width
                logic: page.registerLogic
                text: page.registerLogic.codeInput
                onTextChanged: page.registerLogic.codeInput = text
                onSendClicked: page.registerLogic.getVerificationCode()
            }
            Item { width: 1; height: 8 }
            PrimaryButton {
                objectName: "signUpButton"
                width: parent.width
                text: qsTr("signUp")
                busy: page.registerLogic.registering
                onClicked: page.registerLogic.registerAccount()
            }
            TextLink {
                objectName: "loginLink"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "已有账号？去登录"
                onClicked: page.registerLogic.backToLogin()
            }
        }
    }
}
