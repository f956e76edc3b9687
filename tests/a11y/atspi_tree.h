#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// One node of the program's tree as a screen reader reads it from the AT-SPI bus.
struct BusNode {
    QString role;  // AT-SPI's role name: "push button", "check box", "text", …
    QString name;
    QString description;
    QStringList states;  // "checked", "focusable", "enabled", …
};

// The program's whole tree on the bus by object path, read by atspi_tree.py (pyatspi, as
// Orca reads it) while this process goes on answering the bus; an error text when it could
// not be read.
struct BusTree {
    QHash<QString, BusNode> nodes;
    QString error;
};
BusTree readBusTree();

// The object path the bridge gives an accessible object on the bus.
QString busPath(class QAccessibleInterface *control);
