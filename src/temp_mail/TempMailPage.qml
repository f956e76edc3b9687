pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora

// The temporary mailbox: the address editor (name, "@", domain picker) while receiving is
// off, the address with its copy button and the poll bar while it is on; the random-name
// and start/stop buttons; the messages of the last poll, each opening the mail detail.
AppPage {
    id: page
    logic: TempMailLogic {}
    readonly property TempMailLogic mailLogic: logic as TempMailLogic
    readonly property bool receiving: mailLogic ? mailLogic.receiving : false

    appBar: AppBar {
        title: qsTr("temp_mail")
    }

    Column {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Sizes.editorMargin }
        spacing: Sizes.mailHeaderSpacing
        z: 1  // the domain list opens over the messages

        // The address editor.
        Row {
            id: editor
            visible: !page.receiving
            z: 1  // and over the buttons
            width: parent.width
            height: Sizes.controlHeight
            spacing: Sizes.addressSpacing

            Rectangle {
                width: editor.width - at.width - domainPicker.width - unfold.width - 3 * editor.spacing
                height: parent.height
                radius: Sizes.cardRadius
                color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.08)

                InputField {
                    objectName: "usernameField"
                    anchors { fill: parent; leftMargin: Sizes.inputInset; rightMargin: Sizes.inputInset }
                    pattern: page.mailLogic ? page.mailLogic.usernameFilter : ""
                    placeholderText: qsTr("can_not_empty")
                    background: Item {}
                    text: page.mailLogic ? page.mailLogic.usernameInput : ""
                    onTextChanged: if (page.mailLogic) page.mailLogic.usernameInput = text
                }
            }
            Text {
                id: at
                anchors.verticalCenter: parent.verticalCenter
                text: "@"
                font: Theme.bodyLarge.font
                color: Theme.text
            }
            // The domain: a press opens the list over it, the finger slides through it and
            // the release chooses.
            Item {
                id: domainPicker
                objectName: "domainPicker"
                readonly property var domains: page.mailLogic ? page.mailLogic.domainList : []
                readonly property int currentIndex: page.mailLogic ? domains.indexOf(page.mailLogic.selectedDomain) : -1
                readonly property string displayText:
                    currentIndex >= 0 ? page.mailLogic.getDropDownMenuItem(domains[currentIndex]) : ""
                anchors.verticalCenter: parent.verticalCenter
                width: Units.w * 116
                height: Sizes.domainPickerHeight
                z: 1  // its list opens over the unfold symbol too

                Text {
                    anchors { fill: parent; leftMargin: Sizes.fieldInset }
                    verticalAlignment: Text.AlignVCenter
                    text: domainPicker.displayText
                    textFormat: Text.PlainText  // outside data: shown, never interpreted
                    elide: Text.ElideRight
                    font: Theme.bodyLarge.font
                    color: Theme.text
                }
                SlidePicker {
                    anchors.fill: parent
                    opensOnPress: true
                    listName: "domainList"
                    description: qsTr("a11y_mail_domain")
                    options: domainPicker.domains
                    currentIndex: domainPicker.currentIndex
                    function optionName(index) { return "domainItem" + index }
                    function optionText(domain) { return page.mailLogic.getDropDownMenuItem(domain) }
                    onPicked: index => page.mailLogic.chooseDomain(domainPicker.domains[index])
                }
            }
            TintedIcon {
                id: unfold
                anchors.verticalCenter: parent.verticalCenter
                icon: "ic_unfold.svg"
            }
        }

        // The address while receiving, and the poll clock.
        Item {
            visible: page.receiving
            width: parent.width
            height: Sizes.controlHeight

            Row {
                anchors.centerIn: parent
                Text {
                    objectName: "addressText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, header.width - copyButton.width)
                    elide: Text.ElideMiddle
                    text: page.mailLogic ? page.mailLogic.usernameInput + "@" + page.mailLogic.selectedDomain : ""
                    textFormat: Text.PlainText  // outside data: shown, never interpreted
                    font: Theme.titleMedium.font
                    color: Theme.titleMedium.color
                }
                IconButton {
                    id: copyButton
                    objectName: "copyButton"
                    description: qsTr("a11y_copy")
                    icon: "ic_copy.svg"
                    onClicked: page.mailLogic.copyAddress()
                }
            }
        }
        ProgressBar {
            id: pollBar
            objectName: "pollBar"
            visible: page.receiving
            width: parent.width
            from: 0
            to: 1
            value: page.mailLogic ? page.mailLogic.pollProgress : 0
            background: Rectangle {
                implicitHeight: Sizes.progressHeight
                radius: Sizes.progressHeight / 2
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.2)
            }
            contentItem: Item {
                implicitHeight: Sizes.progressHeight
                Rectangle {
                    width: pollBar.visualPosition * parent.width
                    height: parent.height
                    radius: Sizes.progressHeight / 2
                    color: Theme.primary
                }
            }
        }

        Row {
            id: buttons
            width: parent.width
            readonly property int shown: page.receiving ? 1 : 2
            spacing: (width - shown * Sizes.iconButtonSize) / (shown + 1)
            leftPadding: spacing

            IconButton {
                objectName: "randomNameButton"
                description: qsTr("random_email")
                visible: !page.receiving
                icon: "ic_refresh.svg"
                colour: Theme.primary
                toolTip: qsTr("random_email")
                onClicked: resetDialog.open()
            }
            IconButton {
                objectName: "startButton"
                description: qsTr("start_receive_mail")
                visible: !page.receiving
                icon: "ic_play_circle.svg"
                colour: Theme.primary
                toolTip: qsTr("start_receive_mail")
                onClicked: page.mailLogic.startListen()
            }
            IconButton {
                objectName: "stopButton"
                description: qsTr("stop_receive_mail")
                visible: page.receiving
                icon: "ic_stop_circle.svg"
                colour: Theme.primary
                toolTip: qsTr("stop_receive_mail")
                onClicked: page.mailLogic.stopListen()
            }
        }
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: Sizes.mailHeaderSpacing; bottom: parent.bottom }
        clip: true
        model: page.mailLogic ? page.mailLogic.messageList : []

        delegate: Item {
            id: row
            required property int index
            required property var modelData  // {id, from, subject, date}
            width: ListView.view.width
            height: card.height + Sizes.contentMargin

            Rectangle {
                id: card
                objectName: "messageCard" + row.index
                x: Sizes.contentMargin
                y: Sizes.contentMargin / 2
                width: row.width - 2 * x
                height: Math.max(texts.implicitHeight, Sizes.rowHeight) + 2 * Sizes.messagePadding
                radius: Sizes.cardRadius
                color: Theme.card

                Column {
                    id: texts
                    anchors {
                        left: parent.left; leftMargin: Sizes.messageTextInset
                        right: openButton.left
                        verticalCenter: parent.verticalCenter
                    }
                    spacing: Sizes.lineSpacing
                    Text {
                        objectName: "messageFrom" + row.index
                        width: parent.width
                        elide: Text.ElideRight
                        text: row.modelData.from
                        textFormat: Text.PlainText  // outside data: shown, never interpreted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyLarge.font.pixelSize
                        font.bold: true
                        color: Theme.text
                    }
                    Text {
                        objectName: "messageDate" + row.index
                        width: parent.width
                        elide: Text.ElideRight
                        text: row.modelData.date
                        textFormat: Text.PlainText  // outside data: shown, never interpreted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySmall.font.pixelSize
                        color: Theme.mutedText
                    }
                    Text {
                        objectName: "messageSubject" + row.index
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: row.modelData.subject
                        textFormat: Text.PlainText  // outside data: shown, never interpreted
                        font: Theme.bodyMedium.font
                        color: Theme.text
                    }
                }
                IconButton {
                    id: openButton
                    objectName: "openMessage" + row.index
                    focusGroup: "messages"  // up and down: the next mail
                    description: qsTr("a11y_open")
                    anchors { right: parent.right; rightMargin: Sizes.messageButtonInset; verticalCenter: parent.verticalCenter }
                    icon: "ic_arrow_right.svg"
                    toolTip: qsTr("enter")
                    onClicked: page.mailLogic.openMessage(row.modelData.id)
                }
            }
        }
    }

    // What to do next, while no mail has come.
    Text {
        objectName: "mailboxEmpty"
        anchors { left: list.left; right: list.right; top: list.top; margins: Sizes.noteMargin }
        visible: list.count === 0
        text: qsTr("mailbox_empty")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Theme.bodyMedium.font
        color: Theme.mutedText
    }

    WarningDialog {
        id: resetDialog
        objectName: "resetDialog"
        namePrefix: "reset"
        title: qsTr("reset_email_name")
        text: qsTr("random_email")
        onConfirmed: page.mailLogic.initUsername(true)
    }
}
