import QtQuick
import QtQuick.Controls
import Velmora

// The output of one encryption or decryption in a dark box; Copy in the top bar.
AppPage {
    id: page
    logic: EncryptResultLogic {}
    readonly property EncryptResultLogic resultLogic: logic

    appBar: AppBar {
        title: qsTr("result")

        AppBarIconButton {
            objectName: "copyButton"
            icon: "ic_copy.svg"
            onClicked: page.resultLogic.copy()
        }
    }

    Flickable {
        id: scroller
        objectName: "resultScroller"
        anchors.fill: parent
        contentHeight: box.height + 2 * Units.w * 12
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true

        Rectangle {
            id: box
            x: Units.w * 12
            y: Units.w * 12
            width: scroller.width - 2 * x
            height: Math.max(page.height * 0.3, result.implicitHeight + 8)
            radius: 8
            color: Theme.textPanel

            TextEdit {
                id: result
                objectName: "resultText"
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 0 }
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText  // a decrypted message is another person's text
                text: page.resultLogic.resultText
                font.family: Theme.fontFamily
                font.pixelSize: Units.sp * 15
                color: Theme.onFill
                selectionColor: Theme.primary
            }
        }
    }
}
