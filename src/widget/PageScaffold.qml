import QtQuick
import Velmora

// What every page stands on: the theme's background, the page's top bar if it has one,
// and the body below the bar, which the page's own items fill:
//
//     PageScaffold {
//         appBar: AppBar { title: qsTr("key") }
//         Flickable { anchors.fill: parent … }
//     }
//
// AppPage is a PageScaffold with a controller; the home frame's tabs use it directly.
Item {
    id: scaffold
    property Item appBar: null
    default property alias content: body.data

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    Item {
        id: barSlot
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: scaffold.appBar ? scaffold.appBar.height : 0
    }
    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: barSlot.bottom; bottom: parent.bottom }
    }

    // A bar given as a value has no parent yet; its slot lies under the body, so whatever
    // the body draws beyond its top edge stays above the bar.
    onAppBarChanged: if (appBar) appBar.parent = barSlot
}
