/*
 * Runs the set-up steps in a fixed order, reporting each to the caller's callback, and ends with
 * the root window of the loaded QML.
 */
#include "program_setup.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app_engine.h"
#include "http_client_setup.h"

QQuickWindow *loadProgram(QQmlApplicationEngine &engine, const std::function<void(const char *step)> &noteStep)
{
    // Calling an empty std::function throws, so the default argument is skipped here.
    const auto note = [&noteStep](const char *step) {
        if (noteStep)
            noteStep(step);
    };
    note("application");
    configureHttpClient(QCoreApplication::instance());
    note("http_client");
    prepareLookAndLanguage();
    note("style_locale_theme");

    prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Velmora/Main.qml")));
    note("window_loaded");
    // Null both when the QML failed to load and when its first root object is not a QQuickWindow.
    auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (window)
        attachWindow(window);
    return window;
}
