#pragma once

class QQmlEngine;
class QQuickWindow;

// Prepares a QML engine as the program runs it: the module's import path, the
// application font, the image providers, and re-translation when the locale changes.
void prepareEngine(QQmlEngine &engine);

// Ties the window to the framework: the scaled units follow its size, and controllers
// get their ready step after the frame in which they were registered.
void attachWindow(QQuickWindow *window);
