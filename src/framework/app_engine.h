#pragma once

class QQmlEngine;
class QQuickWindow;

// Names the application (organisation, name, version, display name): the data folders
// and the keystore entries follow these names.
void setApplicationIdentity();

// The controls' style, the catalogue's translator for the start locale and the theme that
// follows the system.
void prepareLookAndLanguage();

// Prepares a QML engine as the program runs it: the module's import path, the
// application font, the image providers, re-translation when the locale changes, and the
// scene graph's render loop and texture atlas (before the first window is made).
void prepareEngine(QQmlEngine &engine);

// Ties the window to the framework: the scaled units follow its size, controllers get
// their ready step after the frame in which they were registered, and WindowActivity
// follows whether it can be seen.
void attachWindow(QQuickWindow *window);
