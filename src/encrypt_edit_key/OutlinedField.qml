import QtQuick
import Velmora

// The editor's text field: an InputField with an outlined border (1 wide, radius 4, in
// Theme.outline) that shows its logic's text and writes back what the user keeps.
InputField {
    id: field
    property string source       // the logic's text
    signal edited(string text)   // what the user typed, after the filter

    font.pixelSize: Sizes.chatFieldTextSize
    color: Theme.outline
    leftPadding: Sizes.fieldInset
    topPadding: Sizes.fieldVerticalPadding
    bottomPadding: Sizes.fieldVerticalPadding
    background: Rectangle {
        radius: Sizes.fieldRadius
        color: "transparent"
        border.width: Sizes.hairline
        border.color: Theme.outline
    }

    // Assigned, not bound: the filter assigns the text too, which would end a binding.
    onSourceChanged: if (text !== source) text = source
    onTextChanged: if (text !== source) field.edited(text)
}
