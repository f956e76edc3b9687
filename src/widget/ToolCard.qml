import QtQuick
import QtQuick.Controls
import Velmora

// A card of the tools tab: the tool's icon in the primary colour, its name in bold and what
// it does below, in a thin outline; a press anywhere on it runs its action.
//
//     ToolCard { objectName: "tempMailCard"; iconSource: "ic_email.svg"; largeIcon: true
//                title: qsTr("temp_mail"); description: qsTr("temp_mail_des"); onClicked: … }
AbstractButton {
    id: card
    property string iconSource   // file name under assets/
    property bool largeIcon: false
    property string title
    property string description
    property real outlineOpacity: 0.3

    Accessible.name: title
    Accessible.description: description

    width: parent ? parent.width : 0
    implicitHeight: Math.max(texts.implicitHeight, Sizes.largeIconSize) + 2 * Sizes.rowInset
    padding: 0
    background: Rectangle {
        radius: Sizes.cardRadius
        color: card.down ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08) : "transparent"
        border.width: Sizes.hairline
        border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, card.outlineOpacity)
    }
    // The content is a plain child, not the deferred contentItem: its parts have ids.
    Item {
        anchors.fill: parent
        TintedIcon {
            id: icon
            objectName: "toolIcon"
            // The two tab icons are drawn 40 x 40, the three symbols 28 with 8 on either side.
            // Anchored, so that it follows its texts to the right in a right-to-left language.
            anchors { left: parent.left; leftMargin: card.largeIcon ? Sizes.rowInset : Sizes.toolSymbolInset; verticalCenter: parent.verticalCenter }
            width: card.largeIcon ? Sizes.largeIconSize : Sizes.symbolSize
            height: width
            icon: card.iconSource
            tint: Theme.primary
        }
        Column {
            id: texts
            anchors { left: parent.left; leftMargin: Sizes.toolTextInset; right: parent.right; rightMargin: Sizes.rowInset
                      verticalCenter: parent.verticalCenter }
            spacing: Sizes.titleSpacing
            // Aligned with the layout (mirrored right to left), whatever the text's direction.
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: card.title
                wrapMode: Text.Wrap
                font.family: Theme.titleMedium.font.family
                font.pixelSize: Theme.titleMedium.font.pixelSize
                font.bold: true
                color: Theme.titleMedium.color
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: card.description
                wrapMode: Text.Wrap
                font: Theme.bodyMedium.font
                color: Theme.secondaryHeader
            }
        }
    }

    // Space presses it (AbstractButton); Return and Enter run it too, as on a desktop.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    FocusRing { radius: Sizes.cardRadius }
}
