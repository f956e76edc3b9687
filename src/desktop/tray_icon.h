#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class TrayModel;

// The tray icon where the desktop offers a tray (a StatusNotifierItem host or an XEmbed
// system tray, through Qt's tray support; see TrayHost): the model's icon and tool tip, and a menu with
// the connection action, show window and quit. Needs a QApplication.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    TrayIcon(TrayModel *model, QObject *parent);

private:
    void update();

    TrayModel *m_model;
    QMenu m_menu;
    QAction *m_connection;
    QAction *m_showWindow;
    QAction *m_quit;
    QSystemTrayIcon m_icon;
};
