#pragma once
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Tells a screen reader what changed where the user is not looking. Qt 6.4 has no live
// region: a text that must be heard when it changes (the tunnel's status) is an item with
// the role Accessible.Notification, and `announce` posts what a screen reader speaks for
// one: its name changed, and it is showing (AT-SPI "object:state-changed:showing", which
// Orca reads out for a notification wherever the focus is).
class ScreenReader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE void announce(QQuickItem *item);
};
