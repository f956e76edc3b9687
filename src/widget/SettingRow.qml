import QtQuick
import QtQuick.Controls
import Velmora

// A full-width row of the settings tab: leading icon, title, subtitle and an optional
// trailing picture; a press anywhere on it runs its action. A control laid over the row's
// end is a child of the row, with room kept for it:
//
//     SettingRow {
//         objectName: "startAtLoginRow"; iconSource: "ic_power.svg"; title: …; subtitle: …
//         trailingSpace: startAtLoginSwitch.width
//         onClicked: …
//         ThemedSwitch { id: startAtLoginSwitch; anchors { right: parent.right; rightMargin: Sizes.trailingControlInset; verticalCenter: parent.verticalCenter } … }
//     }
AbstractButton {
    id: row
    property string iconSource      // file name under assets/
    property string title
    property string subtitle
    property string trailingSource  // a picture's address
    property real trailingSpace: 0  // room kept for a control laid over the row's end

    Accessible.name: title
    Accessible.description: subtitle
    // A row with a switch over its end is reached through the switch: one stop, not two.
    focusPolicy: trailingSpace > 0 ? Qt.NoFocus : Qt.StrongFocus
    // Space presses it (AbstractButton); Return and Enter run it too, as on a desktop.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    width: parent ? parent.width : 0
    padding: 0
    implicitHeight: Math.max(texts.implicitHeight + 2 * Sizes.rowPadding, Sizes.settingRowHeight)

    background: Rectangle {
        radius: Sizes.cardRadius
        color: row.pressed ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12) : "transparent"
        border.width: Sizes.hairline
        border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0)  // an invisible outline
    }
    // The content is a plain child, not the deferred contentItem: its parts have ids.
    Item {
        anchors.fill: parent
        TintedIcon {
            id: leading
            anchors { left: parent.left; leftMargin: Sizes.rowInset; verticalCenter: parent.verticalCenter }
            width: Sizes.rowIconSize
            height: Sizes.rowIconSize
            icon: row.iconSource
            tint: Theme.primary
        }
        Column {
            id: texts
            anchors { left: leading.right; leftMargin: Sizes.rowInset; right: trailing.left; rightMargin: Sizes.rowGap + row.trailingSpace
                      verticalCenter: parent.verticalCenter }
            // Up to two lines each: a narrow window keeps long titles readable. Aligned
            // with the layout (mirrored right to left), whatever the text's own direction.
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: row.title
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.bodyLarge.font
                color: Theme.bodyLarge.color
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: row.subtitle
                visible: text !== ""
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.bodyMedium.font
                color: Theme.secondaryHeader
            }
        }
        Image {
            id: trailing
            anchors { right: parent.right; rightMargin: Sizes.rowInset; verticalCenter: parent.verticalCenter }
            width: row.trailingSource !== "" ? Sizes.iconSize : 0
            height: Sizes.iconSize
            sourceSize.width: Math.round(Sizes.iconSize)
            sourceSize.height: Math.round(Sizes.iconSize)
            source: row.trailingSource
        }
    }
    FocusRing { radius: Sizes.cardRadius }
}
