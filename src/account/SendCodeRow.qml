import QtQuick
import Velmora

// The code field with its send button at the right, 150 wide: "Send" when ready, a white
// spinner while the request runs, and "60s", "59s", … while the resend countdown runs.
// Focusing the row focuses its field; `accepted` is the field's Enter.
FocusScope {
    id: row
    required property CodeFormLogic logic
    property alias text: codeField.text
    signal sendClicked()
    signal accepted()

    implicitHeight: Sizes.controlHeight

    InputField {
        id: codeField
        objectName: "codeField"
        anchors { left: parent.left; right: sendButton.left; rightMargin: Sizes.sendButtonGap; verticalCenter: parent.verticalCenter }
        placeholderText: qsTr("input_code")
        pattern: "[0-9]"
        limit: 6
        inputMethodHints: Qt.ImhDigitsOnly
        focus: true
        onAccepted: row.accepted()
    }
    PrimaryButton {
        id: sendButton
        objectName: "sendCodeButton"
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        width: Units.w * 150
        enabled: !row.logic.sending && row.logic.canSend
        busy: row.logic.sending
        // As the catalogue writes it: "Send", and "59s" (or "59秒后重新获取").
        upperCase: false
        text: row.logic.canSend ? qsTr("send_code") : row.logic.secondsLeft + qsTr("countdown")
        onClicked: row.sendClicked()
    }
}
