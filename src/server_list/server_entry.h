/*
 * Offers the server entry rules to QML as a singleton: shared constants become fixed properties,
 * and two stateless calls turn an entry's text into a label or a colour.
 */
#pragma once
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "server_entries.h"

class QQmlEngine;
class QJSEngine;

// The rules of server_entries.h for pages.
class ServerEntryFormat : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ServerEntry)
    QML_SINGLETON
    Q_PROPERTY(QColor premiumSignal READ premiumSignal CONSTANT)
    Q_PROPERTY(QColor freeSignal READ freeSignal CONSTANT)
    Q_PROPERTY(int listSize READ listSize CONSTANT)
    Q_PROPERTY(int premiumCount READ premiumCount CONSTANT)

public:
    explicit ServerEntryFormat(QObject *parent);  // no default: QML would build its own instance
    // The QML engine calls this for its single instance and then owns it.
    static ServerEntryFormat *create(QQmlEngine *, QJSEngine *);

    QColor premiumSignal() const { return ServerEntries::premiumSignal; }
    QColor freeSignal() const { return ServerEntries::freeSignal; }
    int listSize() const { return ServerEntries::listSize; }
    int premiumCount() const { return ServerEntries::premiumCount; }
    // An own server's entry shows its name.
    Q_INVOKABLE QString label(const QString &entry) const;
    // ServerEntry here is the C++ type, not the QML singleton of that name.
    Q_INVOKABLE QColor signalFor(const QString &entry) const { return ServerEntry(entry).signalColour(); }
};
