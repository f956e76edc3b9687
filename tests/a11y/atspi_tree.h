#pragma once

#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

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

// One event the program sent on the bus, as a screen reader hears it.
struct BusEvent {
    QString type;  // "object:state-changed:showing", …
    int detail = 0;
    QString role;  // of its source
    QString name;
};

// Listens on the bus for this process's events of the kinds named, as a screen reader
// listens (atspi_tree.py with pyatspi), from `start` until it is gone or a minute passed.
class BusEventListener
{
public:
    ~BusEventListener();
    // Empty once the program sends those events to the listener, else what went wrong.
    QString start(const QStringList &kinds);
    // Waits (bounded) until an event the predicate accepts came; false (with what came in
    // a warning) after the wait.
    bool waitFor(const std::function<bool(const BusEvent &)> &accept, int timeoutMs = 10000);
    const QList<BusEvent> &heard() const { return m_heard; }

private:
    void readLines();

    QProcess m_reader;
    QList<BusEvent> m_heard;
    bool m_listening = false;
};
