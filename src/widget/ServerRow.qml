import QtQuick
import Velmora

// The layout every server row shares (the choosable rows of the server list, the current
// entry on the VPN page): a card-coloured surface with the entry's label,
// a signal icon and a trailing control. A tap anywhere, the trailing control included,
// runs the row's action, and so do Enter and Space (KeyControl).
KeyControl {
    id: row
    property string entry
    property color signalColor
    property string trailingObjectName: objectName + "Trailing"
    default property alias trailing: trailingSlot.data
    signal tapped()

    // One control for a screen reader: the trailing control runs the row's action too.
    Accessible.role: Accessible.Button
    Accessible.name: ServerEntry.label(row.entry)
    Accessible.onPressAction: row.tapped()
    ringRadius: Sizes.rowRadius
    onActivated: row.tapped()

    implicitHeight: layout.height + 2 * padding
    readonly property real padding: Sizes.serverRowPadding

    Rectangle {
        anchors.fill: parent
        radius: Sizes.rowRadius
        color: Theme.card
    }
    // Tap feedback.
    Rectangle {
        anchors.fill: parent
        radius: Sizes.rowRadius
        color: Theme.text
        opacity: tapArea.pressed || trailingArea.pressed ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    MouseArea {
        id: tapArea
        objectName: row.objectName + "Area"
        anchors.fill: parent
        onClicked: row.tapped()
    }

    Item {
        id: layout
        x: row.padding
        y: row.padding
        width: row.width - 2 * row.padding
        height: Math.max(label.implicitHeight, Sizes.rowHeight)

        Text {
            id: label
            objectName: "label"
            anchors { left: parent.left; leftMargin: Sizes.rowLabelInset; right: signal.left; rightMargin: Sizes.rowGap; verticalCenter: parent.verticalCenter }
            text: ServerEntry.label(row.entry)
            elide: Text.ElideRight
            font.pixelSize: Theme.bodyMedium.pixelSize
            color: Theme.text
        }
        TintedIcon {
            id: signal
            objectName: "signalIcon"
            anchors { right: trailingButton.left; verticalCenter: parent.verticalCenter }
            icon: "ic_signal.svg"
            tint: row.signalColor
        }
        Item {
            id: trailingButton
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: Sizes.iconButtonSize
            height: Sizes.iconButtonSize

            Item {
                id: trailingSlot
                anchors.centerIn: parent
                width: Sizes.smallIconSize
                height: Sizes.smallIconSize
            }
            MouseArea {
                id: trailingArea
                objectName: row.trailingObjectName
                anchors.fill: parent
                onClicked: row.tapped()
            }
        }
    }
}
