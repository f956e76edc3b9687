#pragma once
#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

// One process-wide instance of a service object, owned by the application object so
// that it dies with it. Tests that need isolation construct their own instances instead.
template <typename T>
T *appInstance()
{
    static QPointer<T> instance;
    if (!instance)
        instance = new T(QCoreApplication::instance());
    return instance;
}

// Hands a process-wide instance to QML as a singleton; C++ keeps owning it.
template <typename T>
T *sharedWithQml(T *instance)
{
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}
