import QtQuick
import Velmora

// The base of every page: a PageScaffold (background, optional top bar, body) whose
// controller is declared as "logic: SomeLogic {}"; the registry keeps it (or hands back the
// one already registered under its type).
PageScaffold {
    id: page
    property Controller logic: null

    Component.onCompleted: if (logic) logic = Registry.put(logic)
}
