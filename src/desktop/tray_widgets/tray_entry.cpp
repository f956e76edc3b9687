// The two entry points of the tray's library, which the program loads only where a tray can
// show (see TrayWidgets): Qt Widgets stays out of every other run.
#include <QApplication>

#include "tray_icon.h"

extern "C" {

// A QApplication, which widgets need; argc must outlive it (main's does).
Q_DECL_EXPORT QGuiApplication *velmoraTrayApplication(int *argc, char **argv)
{
    return new QApplication(*argc, argv);
}

// The tray icon over model (a TrayModel), owned by parent.
Q_DECL_EXPORT QObject *velmoraTrayIcon(QObject *model, QObject *parent)
{
    return new TrayIcon(model, parent);
}
}
