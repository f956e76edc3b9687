pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora

// The encrypted chat: the message in a dark input area (with its counter), Encrypt and
// Decrypt below it, Paste in the top bar. The key came with the page.
AppPage {
    id: page
    logic: EncryptLogic {}
    readonly property EncryptLogic chatLogic: logic as EncryptLogic

    appBar: AppBar {
        title: qsTr("encrypt_chat")

        AppBarIconButton {
            objectName: "pasteButton"
            description: qsTr("a11y_paste")
            icon: "ic_paste.svg"
            onClicked: page.chatLogic.paste()
        }
    }

    ScrollView {
        id: inputArea
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: counter.top }
        background: Rectangle { color: Theme.textPanel }

        TextArea {
            id: input
            objectName: "chatInput"
            // Tab leaves the message for the buttons, as in a form, instead of typing a tab.
            Keys.onTabPressed: input.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: input.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignJustify
            color: Theme.onFill
            selectionColor: Theme.primary
            font.pixelSize: Sizes.chatTextSize
            background: null
            cursorDelegate: Rectangle {
                objectName: "textCursor"
                width: Sizes.caretWidth
                color: Theme.onFill  // white like the text: the theme's caret colour hardly shows on the dark area
                visible: input.cursorVisible
            }
            // Assigned, not bound: keeping to the limit assigns the text too.
            property string previousText: ""
            Component.onCompleted: {
                text = page.chatLogic.inputText
                previousText = text
            }
            onTextChanged: {
                // What was typed or pasted stops at the limit; what was there stays whole.
                const kept = InputFilter.edited(previousText, text, cursorPosition, "", page.chatLogic.inputLimit)
                if (kept.text !== text) {
                    text = kept.text
                    cursorPosition = kept.cursor
                    return
                }
                previousText = text
                page.chatLogic.inputText = text
            }
            Connections {
                target: page.chatLogic
                function onInputTextChanged() {
                    if (input.text !== page.chatLogic.inputText)
                        input.text = page.chatLogic.inputText
                }
            }
        }
    }
    Text {
        id: counter
        objectName: "chatCounter"
        anchors { right: parent.right; rightMargin: Sizes.counterMargin; bottom: buttons.top }
        topPadding: Sizes.counterGap
        text: page.chatLogic.inputText.length + "/" + page.chatLogic.inputLimit
        font: Theme.bodySmall.font
        color: Theme.bodySmall.color
    }

    Row {
        id: buttons
        readonly property real buttonWidth: page.width * 0.4
        // Equal space around each button.
        readonly property real gap: (page.width - 2 * buttonWidth) / 4
        anchors { bottom: parent.bottom; bottomMargin: Sizes.chatButtonGap }
        x: gap
        spacing: 2 * gap
        height: Sizes.chatButtonHeight + Sizes.chatButtonGap  // with the space above

        ChatButton {
            objectName: "encryptButton"
            anchors.bottom: parent.bottom
            width: buttons.buttonWidth
            height: Sizes.chatButtonHeight
            label: qsTr("encrypt")
            fill: Theme.encryptButton
            ink: Theme.encryptButtonText
            onClicked: page.chatLogic.encryptData()
        }
        ChatButton {
            objectName: "decryptButton"
            anchors.bottom: parent.bottom
            width: buttons.buttonWidth
            height: Sizes.chatButtonHeight
            label: qsTr("decrypt")
            fill: Theme.decryptButton
            ink: Theme.decryptButtonText
            onClicked: page.chatLogic.decryptData()
        }
    }
}
