import QtQuick
import Velmora

// The editor's text field: an InputField with an outlined border (1 wide, radius 4, in
// Theme.outline) that shows its logic's text and writes back what the user keeps.
InputField {
    id: field
    property string source       // the logic's text
    signal edited(string text)   // what the user typed, after the filter

    font.pixelSize: Units.sp * 15
    color: Theme.outline
    leftPadding: Units.w * 12
    topPadding: Units.h * 12
    bottomPadding: Units.h * 12
    background: Rectangle {
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: Theme.outline
    }

    // Assigned, not bound: the filter assigns the text too, which would end a binding.
    onSourceChanged: if (text !== source) text = source
    onTextChanged: if (text !== source) field.edited(text)
}
