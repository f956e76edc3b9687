import QtQuick
import Velmora

// The base of every page: a page declares its controller as "logic: SomeLogic {}" and the
// registry keeps it (or hands back the one already registered under its type).
Item {
    id: page
    property Controller logic: null

    Component.onCompleted: if (logic) logic = Registry.put(logic)
}
