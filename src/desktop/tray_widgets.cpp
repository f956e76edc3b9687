/*
 * Loads the tray's library by name at run time and calls its two entry points through function
 * pointers, so this side names no widget type. makeApplication has to come first, as the icon
 * needs the QApplication it creates.
 */
#include "tray_widgets.h"

#include <cstdio>

#include "platform/native_library.h"

namespace {

const QString libraryName = QStringLiteral("libvelmora-tray.so");

template <typename Function>
Function resolve(const char *name)
{
    QString error;
    // The cast checks nothing: Function must match the exported signature exactly, or calling it
    // is undefined behaviour.
    auto *function = reinterpret_cast<Function>(NativeLibrary::resolveFunction(libraryName, name, &error));
    // Said on stderr: this may run before the application object, and the log with it.
    if (!function)
        std::fprintf(stderr, "velmora-vpn: no tray: %s\n", qPrintable(error));
    return function;
}

}  // namespace

std::unique_ptr<QGuiApplication> TrayWidgets::makeApplication(int &argc, char **argv)
{
    using MakeApplication = QGuiApplication *(*)(int *, char **);
    const auto make = resolve<MakeApplication>("velmoraTrayApplication");
    return std::unique_ptr<QGuiApplication>(make ? make(&argc, argv) : nullptr);
}

bool TrayWidgets::showIcon(QObject *model, QObject *parent)
{
    using MakeIcon = QObject *(*)(QObject *, QObject *);
    const auto make = resolve<MakeIcon>("velmoraTrayIcon");
    return make && make(model, parent);
}
