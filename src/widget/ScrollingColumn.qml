import QtQuick
import Velmora

// The body of a page that scrolls: the page's items in a column, `margin` from the page's
// edges and as much below the last, in a Flickable that fills the page and clips:
//
//     ScrollingColumn {
//         margin: Sizes.formMargin
//         spacing: Sizes.infoSpacing
//         Text { width: parent.width … }
//     }
//
// Items made by a Repeater take their width from `columnWidth`.
Flickable {
    id: scroller
    property real margin: Sizes.pageMargin
    property alias spacing: column.spacing
    readonly property real columnWidth: width - 2 * margin
    default property alias content: column.data

    anchors.fill: parent
    contentHeight: column.height + 2 * margin
    clip: true

    Column {
        id: column
        x: scroller.margin
        y: scroller.margin
        width: scroller.columnWidth
    }
}
