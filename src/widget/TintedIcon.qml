import QtQuick
import Velmora

// An SVG asset drawn in one colour, decoded at the size it is shown (TintedIconProvider
// draws it on the CPU, so it shows with every scene-graph backend):
//
//     TintedIcon { icon: "ic_copy.svg"; tint: Theme.primary }
Image {
    property string icon        // file name under assets/
    property color tint: Theme.icon

    width: Sizes.iconSize
    height: Sizes.iconSize
    // In whole pixels: the decode size is a QSize.
    sourceSize.width: Math.round(width)
    sourceSize.height: Math.round(height)
    source: "image://tinted/" + icon + "?color=" + encodeURIComponent(tint)
}
