#pragma once
#include <QCoreApplication>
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
