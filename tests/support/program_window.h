#pragma once
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include "app_engine.h"

// Loads the program's window into the engine the way main does and waits until it is on
// screen; null when it could not be made.
inline QQuickWindow *loadProgramWindow(QQmlApplicationEngine &engine)
{
    prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Velmora/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return nullptr;
    attachWindow(window);
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}
