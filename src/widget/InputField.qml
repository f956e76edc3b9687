pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora

// A text field that keeps only what its pattern accepts, character by character, as the
// user types or pastes, and stops at its limit without ever cutting what it holds: a key
// pressed in a full field is refused, a paste keeps what fits (see InputFilter). `hidden` shows dots;
// trailing controls (an eye button, …) sit at its right end.
//
//     InputField { objectName: "usernameField"; placeholderText: qsTr("input_username")
//                  pattern: "[a-z0-9]"; limit: 50
//                  text: logic.usernameInput; onTextChanged: logic.usernameInput = text }
TextField {
    id: field
    property string pattern   // one character's class; empty: any character
    property int limit: 0     // 0: no limit
    property bool hidden: false
    // A screen reader names the field by what it asks for. Qt gives a password field no
    // name (a name could give its text away), so the description says it there too.
    Accessible.name: placeholderText
    Accessible.description: placeholderText
    default property alias trailing: trailingRow.data

    echoMode: hidden ? TextInput.Password : TextInput.Normal
    color: Theme.text
    placeholderTextColor: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.5)
    selectionColor: Theme.primary
    font.pixelSize: Theme.bodyLarge.pixelSize
    cursorDelegate: Rectangle {
        objectName: "textCursor"
        width: Sizes.caretWidth
        color: Theme.cursor
        visible: field.cursorVisible
    }
    rightPadding: trailingRow.width + Sizes.fieldTrailingGap
    background: Rectangle {
        color: "transparent"
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: field.activeFocus ? Sizes.focusLineWidth : Sizes.hairline
            color: field.activeFocus ? Theme.primary : Theme.divider
        }
    }

    // The text as it stood before the edit under way: textEdited comes before textChanged,
    // so here it is still the text the edit changed.
    property string settledText: ""
    property bool refusing: false  // taking back what the filter refused is an edit too
    Component.onCompleted: settledText = text
    onTextChanged: settledText = text
    onTextEdited: {
        if (refusing)
            return
        const kept = InputFilter.edited(settledText, text, cursorPosition, pattern, limit)
        if (kept.text === text)
            return
        // Only the part that differs is replaced, by remove and insert as an edit does: an
        // assignment to `text` would end the page's binding of it (`text: logic.…`), and the
        // field would no longer follow what the controller puts there.
        let head = 0
        while (head < kept.text.length && text[head] === kept.text[head])
            ++head
        let tail = 0
        while (tail < kept.text.length - head && text[text.length - 1 - tail] === kept.text[kept.text.length - 1 - tail])
            ++tail
        refusing = true
        remove(head, text.length - tail)
        if (head < kept.text.length - tail)
            insert(head, kept.text.substring(head, kept.text.length - tail))
        refusing = false
        cursorPosition = kept.cursor
    }

    Row {
        id: trailingRow
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
    }
}
