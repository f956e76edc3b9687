pragma ComponentBehavior: Bound
import QtQuick
import Velmora

// The connected tunnel's live figures on the VPN page: up time, the newest handshake's
// age, and the data received and sent with their rates. It only shows what the figures
// controller holds.
Item {
    id: card
    required property ConnectionFigures figures

    implicitHeight: grid.height + 2 * padding
    readonly property real padding: Sizes.figuresPadding

    component Figure: Column {
        id: figure
        property string label
        property string value
        property string detail
        width: (grid.width - grid.columnSpacing) / 2
        spacing: Sizes.lineSpacing
        Text {
            width: parent.width
            text: figure.label
            elide: Text.ElideRight
            font.pixelSize: Theme.bodySmall.pixelSize
            color: Theme.text
            opacity: 0.6
        }
        Text {
            objectName: figure.objectName + "Value"
            width: parent.width
            text: figure.value
            elide: Text.ElideRight
            font.pixelSize: Sizes.figureTextSize
            color: Theme.text
        }
        Text {
            objectName: figure.objectName + "Detail"
            width: parent.width
            visible: figure.detail !== ""
            text: figure.detail
            elide: Text.ElideRight
            font.pixelSize: Theme.bodySmall.pixelSize
            color: Theme.text
            opacity: 0.6
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: Sizes.rowRadius
        color: Theme.card
    }
    Grid {
        id: grid
        x: card.padding + Sizes.rowLabelInset
        y: card.padding
        width: card.width - 2 * x
        columns: 2
        columnSpacing: Sizes.figuresColumnGap
        rowSpacing: Sizes.figuresRowGap

        Figure {
            objectName: "figureDuration"
            label: qsTr("figure_duration")
            value: card.figures.duration
        }
        Figure {
            objectName: "figureHandshake"
            label: qsTr("figure_handshake")
            value: card.figures.handshakeAge
        }
        Figure {
            objectName: "figureReceived"
            label: qsTr("figure_received")
            value: card.figures.received
            detail: card.figures.receiveRate
        }
        Figure {
            objectName: "figureSent"
            label: qsTr("figure_sent")
            value: card.figures.sent
            detail: card.figures.sendRate
        }
    }
}
