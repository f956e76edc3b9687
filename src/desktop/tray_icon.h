#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class TrayModel;

// The tray icon where the desktop offers a tray (a StatusNotifierItem host or an XEmbed
// system tray, through Qt's tray support): the model's icon and tool tip, and a menu with
// the connection action, show window and quit. Needs a QApplication.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    TrayIcon(TrayModel *model, QObject *parent);

    // Whether this desktop shows tray icons at all; asked once, never waited for.
    static bool desktopHasTray();

private:
    void update();

    TrayModel *m_model;
    QMenu m_menu;
    QAction *m_connection;
    QAction *m_showWindow;
    QAction *m_quit;
    QSystemTrayIcon m_icon;
};
