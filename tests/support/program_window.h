#pragma once
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include "app_engine.h"
#include "app_services.h"
#include "controller_registry.h"
#include "home_logic.h"
#include "window_driver.h"

// Loads the program's window into the engine the way main does (the services first, unless
// the test made its own) and waits until it is on screen; null when it could not be made.
inline QQuickWindow *loadProgramWindow(QQmlApplicationEngine &engine)
{
    if (!AppServices::current())
        new AppServices(&engine);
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

// The home page's controller of the window on screen (null before the home page is built).
inline HomeLogic *home()
{
    return ControllerRegistry::instance()->find<HomeLogic>();
}

// The window as most tests start it: loaded, handed to `driver`, the home page up and the
// start-up sequence run (the version is known then); null when any of it did not happen.
inline QQuickWindow *startProgramWindow(QQmlApplicationEngine &engine, WindowDriver &driver)
{
    QQuickWindow *window = loadProgramWindow(engine);
    if (!window)
        return nullptr;
    driver.setWindow(window);
    const bool started = QTest::qWaitFor([] { return home() && !home()->version().isEmpty(); });
    return started ? window : nullptr;
}
