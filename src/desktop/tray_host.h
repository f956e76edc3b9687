#pragma once

#include <QDBusServiceWatcher>
#include <QObject>

// Whether the desktop shows tray icons: a StatusNotifier host (KDE, GNOME with the
// AppIndicator extension, LXQt, waybar, …) on the session bus, or an XEmbed tray on X11.
//
// Asked here rather than through Qt: Qt's own check remembers a missing StatusNotifier host
// for the rest of the run, so a panel that starts after the program (an autostart at login
// racing the panel) would never get the icon. Qt is asked only once a host is there.
class TrayHost : public QObject
{
    Q_OBJECT
public:
    explicit TrayHost(QObject *parent);

    static bool present();
    // Whether a tray could ever show in this run, asked before the application object is
    // made (a tray needs widgets, and widgets a QApplication): not on a platform without a
    // desktop (offscreen, minimal, a frame buffer) nor for a screenshot.
    static bool possible(const QStringList &arguments);

signals:
    // A StatusNotifier host registered after start-up; emitted once.
    void appeared();

private slots:
    void checkHost();

private:
    QDBusServiceWatcher m_watcher;
    bool m_appeared = false;
};
