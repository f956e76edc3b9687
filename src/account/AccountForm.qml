import QtQuick
import Velmora

// The layout of the sign-in, registration and reset pages: the fields in a column 24 from
// the edges and 16 apart, then (8 further down) the actions: the form's button and the
// links under it. It scrolls when the window is too low for it.
//
//     AccountForm {
//         InputField { objectName: "usernameField"; … }
//         actions: [
//             PrimaryButton { objectName: "loginButton"; … },
//             TextLink { objectName: "registerLink"; … }
//         ]
//     }
ScrollingColumn {
    default property alias fields: fieldColumn.data
    property alias actions: actionColumn.data

    margin: Sizes.formMargin
    spacing: Sizes.formSpacing

    Column {
        id: fieldColumn
        width: parent.width
        spacing: Sizes.formSpacing
    }
    Item { width: 1; height: Sizes.formActionsGap }
    Column {
        id: actionColumn
        width: parent.width
        spacing: Sizes.formSpacing
    }
}
