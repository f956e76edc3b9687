#pragma once

#include <QGuiApplication>
#include <memory>

// The tray icon and its menu are widgets. Qt Widgets costs every start that links it (its
// relocations, about 2 MiB of memory), and only a run that can show a tray needs it, so the
// tray lives in a library of its own (libvelmora-tray, beside the probe library) that is
// loaded only then.
namespace TrayWidgets {

// A QApplication from the tray's library, or null (with the reason on stderr) when the
// library cannot be loaded: the program then runs without a tray.
std::unique_ptr<QGuiApplication> makeApplication(int &argc, char **argv);

// Shows the tray icon over model (a TrayModel), owned by parent; false when the library is
// not loaded.
bool showIcon(QObject *model, QObject *parent);

}  // namespace TrayWidgets
