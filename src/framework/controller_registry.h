#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

class QQmlEngine;
class QJSEngine;

// The process-wide registry of controllers, one per type. Registering a second controller
// of a registered type hands back the first (the newcomer is dropped). A controller
// registered while a page is being built belongs to that page: it is closed and removed
// when the page leaves the stack. The page stack opens and ends those build scopes.
class ControllerRegistry : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Registry)
    QML_SINGLETON

public:
    using ScopeId = int;
    static constexpr ScopeId processScope = 0;  // lives as long as the process

    explicit ControllerRegistry(QObject *parent);  // no default: QML would build its own instance
    static ControllerRegistry *instance();
    static ControllerRegistry *create(QQmlEngine *, QJSEngine *);

    // Registers the controller (or drops it for the one already registered) and returns
    // the registered one. The registry owns what it keeps.
    Q_INVOKABLE Controller *put(Controller *controller);
    template <typename T>
    T *put(T *controller)
    {
        return static_cast<T *>(put(static_cast<Controller *>(controller)));
    }

    Q_INVOKABLE Controller *find(const QString &typeName) const;
    template <typename T>
    T *find() const
    {
        return static_cast<T *>(find(QString::fromLatin1(T::staticMetaObject.className())));
    }

    // Controllers registered between these two calls belong to the scope and receive
    // its argument in their ready step.
    void beginScope(ScopeId scope, const QVariant &argument);
    void endScope();

    // Closes and removes every controller of the scope.
    void releaseScope(ScopeId scope);

public slots:
    // Called after each rendered frame: runs the ready step of controllers registered
    // before it.
    void frameRendered();

private:
    struct Entry {
        QPointer<Controller> controller;
        ScopeId scope;
    };
    QHash<QString, Entry> m_entries;
    QList<QPointer<Controller>> m_awaitingReady;
    ScopeId m_currentScope = processScope;
    QVariant m_currentArgument;
};
