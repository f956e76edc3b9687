import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Velmora

// "Export diagnostics": what the report for support will hold, shown before it is saved
// (secrets and personal data already taken out), and a Save button that asks where.
AppPage {
    id: page
    logic: DiagnosticsLogic {}
    readonly property DiagnosticsLogic diagnosticsLogic: logic as DiagnosticsLogic

    appBar: AppBar {
        title: qsTr("export_diagnostics")
    }

    Text {
        id: intro
        objectName: "diagnosticsIntro"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Sizes.diagnosticsMargin }
        text: page.diagnosticsLogic.ready ? qsTr("diagnostics_intro") : qsTr("diagnostics_gathering")
        wrapMode: Text.Wrap
        font: Theme.bodyMedium.font
        color: Theme.bodyMedium.color
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: intro.bottom; bottom: saveButton.top; margins: Sizes.diagnosticsMargin }
        radius: Sizes.cardRadius
        color: Theme.card
        border.width: Sizes.hairline
        border.color: Theme.divider

        ScrollView {
            anchors.fill: parent
            anchors.margins: Sizes.textBoxPadding
            clip: true

            TextArea {
                objectName: "diagnosticsPreview"
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText  // log lines are shown, never interpreted
                wrapMode: TextEdit.Wrap
                text: page.diagnosticsLogic.preview
                font.family: "monospace"
                font.pixelSize: Theme.bodySmall.pixelSize
                color: Theme.text
                background: null
            }
        }
    }

    PrimaryButton {
        id: saveButton
        objectName: "saveDiagnosticsButton"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: Sizes.diagnosticsMargin }
        text: qsTr("save")
        enabled: page.diagnosticsLogic.ready
        onClicked: saveDialog.open()
    }

    FileDialog {
        id: saveDialog
        objectName: "diagnosticsSaveDialog"
        title: qsTr("export_diagnostics")
        fileMode: FileDialog.SaveFile
        selectedFile: page.diagnosticsLogic.suggestedFile
        nameFilters: ["tar (*.tar)"]
        onAccepted: page.diagnosticsLogic.save(selectedFile)
    }
}
