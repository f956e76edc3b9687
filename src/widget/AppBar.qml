import QtQuick
import Velmora

// The top bar of a page, 56 high: an optional back button, the title (after the back
// button, or centred), and trailing actions laid out from the right edge:
//
//     appBar: AppBar {    // a property of the page (PageScaffold), which places it
//         title: qsTr("key")
//         AppBarIconButton { objectName: "refreshButton"; icon: "ic_refresh.svg"; onClicked: … }
//     }
//
// The back button runs backAction(), Pages.back() unless the page's bar declares its own.
Rectangle {
    id: bar
    property string title
    property bool titleCentered: false
    property int titleWeight: Font.Normal
    property bool showBack: true
    default property alias trailing: actions.data
    function backAction() { Pages.back() }

    objectName: "appBar"
    anchors { left: parent.left; right: parent.right; top: parent.top }
    height: Sizes.appBarHeight
    color: Theme.appBarBackground

    // Made only when shown, so that a bar without one has no item of that name. (The bar's
    // id in the Loader's component is fine at run time; Qt 6.4's qmllint takes it only with
    // "pragma ComponentBehavior: Bound", under which Qt 6.4's Loader makes nothing.)
    Loader {
        anchors { left: parent.left; leftMargin: Sizes.appBarInset; verticalCenter: parent.verticalCenter }
        active: bar.showBack
        sourceComponent: AppBarIconButton {
            objectName: "backButton"
            description: qsTr("a11y_back")
            icon: "ic_arrow_back.svg"
            onClicked: bar.backAction()  // qmllint disable unqualified
        }
    }
    Text {
        objectName: "title"
        // Anchored, not placed, so that a right-to-left layout mirrors it.
        anchors {
            verticalCenter: parent.verticalCenter
            horizontalCenter: bar.titleCentered ? parent.horizontalCenter : undefined
            left: bar.titleCentered ? undefined : parent.left
            leftMargin: bar.showBack ? Sizes.appBarTitleAfterBack : Sizes.appBarTitleInset
            right: bar.titleCentered ? undefined : actions.left
        }
        elide: Text.ElideRight
        text: bar.title
        font.family: Theme.titleLarge.family
        font.pixelSize: Theme.titleLarge.pixelSize
        font.weight: bar.titleWeight
        color: Theme.titleLarge.color
    }
    Row {
        id: actions
        anchors { right: parent.right; rightMargin: Sizes.appBarInset; verticalCenter: parent.verticalCenter }
    }
}
