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
Flickable {
    id: form
    default property alias fields: fieldColumn.data
    property alias actions: actionColumn.data

    anchors.fill: parent
    contentHeight: column.height + 48
    clip: true

    Column {
        id: column
        x: 24
        y: 24
        width: form.width - 48
        spacing: 16

        Column {
            id: fieldColumn
            width: parent.width
            spacing: 16
        }
        Item { width: 1; height: 8 }
        Column {
            id: actionColumn
            width: parent.width
            spacing: 16
        }
    }
}
