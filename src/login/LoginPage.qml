import QtQuick
import Velmora

// Sign-in: user name and password, and the e-mailed code once the service asks for it.
AppPage {
    id: page
    logic: LoginLogic {}
    readonly property LoginLogic loginLogic: logic as LoginLogic

    appBar: AppBar {
        title: "登录"
    }

    AccountForm {
        InputField {
            objectName: "usernameField"
            width: parent.width
            placeholderText: qsTr("input_username")
            pattern: "[a-z0-9]"
            limit: 50
            text: page.loginLogic.usernameInput
            onTextChanged: page.loginLogic.usernameInput = text
            onAccepted: passwordField.forceActiveFocus()
        }
        InputField {
            id: passwordField
            objectName: "passwordField"
            width: parent.width
            placeholderText: qsTr("inputPassword")
            hidden: page.loginLogic.obscurePassword
            text: page.loginLogic.passwordInput
            onTextChanged: page.loginLogic.passwordInput = text
            onAccepted: page.loginLogic.needCode ? codeField.forceActiveFocus() : page.loginLogic.login()

            IconButton {
                objectName: "eyeButton"
                description: page.loginLogic.obscurePassword ? qsTr("a11y_show_password") : qsTr("a11y_hide_password")
                icon: page.loginLogic.obscurePassword ? "ic_visibility_off.svg" : "ic_visibility.svg"
                onClicked: page.loginLogic.toggleObscurePassword()
            }
        }
        Text {
            objectName: "codeExplanation"
            visible: page.loginLogic.needCode
            width: parent.width
            text: "本次登录需要验证码，已发送到您的邮箱。"
            wrapMode: Text.Wrap
            font: Theme.bodyMedium.font
            color: Theme.bodyMedium.color
        }
        InputField {
            id: codeField
            objectName: "codeField"
            visible: page.loginLogic.needCode
            width: parent.width
            placeholderText: qsTr("input_code")
            pattern: "[0-9]"
            limit: 6
            inputMethodHints: Qt.ImhDigitsOnly
            text: page.loginLogic.codeInput
            onTextChanged: page.loginLogic.codeInput = text
            onAccepted: page.loginLogic.login()
        }

        actions: [
            PrimaryButton {
                objectName: "loginButton"
                width: parent.width
                text: qsTr("login")
                enabled: !page.loginLogic.loggingIn
                onClicked: page.loginLogic.login()
            },
            TextLink {
                objectName: "forgotPasswordLink"
                anchors.right: parent.right
                text: "忘记密码？"
                onClicked: Pages.push("ForgetPasswordPage")
            },
            TextLink {
                objectName: "registerLink"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "还没有账号？去创建账户"
                onClicked: Pages.push("RegisterPage")
            }
        ]
    }
}
