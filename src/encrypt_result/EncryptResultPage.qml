import QtQuick
import Velmora

// The output of one encryption or decryption in a dark box; Copy in the top bar.
AppPage {
    id: page
    logic: EncryptResultLogic {}
    readonly property EncryptResultLogic resultLogic: logic as EncryptResultLogic

    appBar: AppBar {
        title: qsTr("result")

        AppBarIconButton {
            objectName: "copyButton"
            description: qsTr("a11y_copy")
            icon: "ic_copy.svg"
            onClicked: page.resultLogic.copy()
        }
    }

    ScrollingColumn {
        id: scroller
        objectName: "resultScroller"
        margin: Sizes.contentMargin
        boundsBehavior: Flickable.DragAndOvershootBounds

        Rectangle {
            id: box
            width: parent.width
            height: Math.max(page.height * 0.3, result.implicitHeight + 2 * Sizes.textBoxLinePadding)
            radius: Sizes.cardRadius
            color: Theme.textPanel

            TextEdit {
                id: result
                objectName: "resultText"
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 0 }
                leftPadding: Sizes.textBoxPadding
                rightPadding: Sizes.textBoxPadding
                topPadding: Sizes.textBoxLinePadding
                bottomPadding: Sizes.textBoxLinePadding
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText  // a decrypted message is another person's text
                text: page.resultLogic.resultText
                font.family: Theme.fontFamily
                font.pixelSize: Sizes.chatFieldTextSize
                color: Theme.onFill
                selectionColor: Theme.primary
            }
        }
    }
}
