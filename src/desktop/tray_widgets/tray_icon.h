#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

// The tray icon where the desktop offers a tray (a StatusNotifierItem host or an XEmbed
// system tray, through Qt's tray support; see TrayHost): the model's icon and tool tip, and a
// menu with the connection action, show window and quit. Needs a QApplication.
//
// It lives in the tray's own library with Qt Widgets, and knows the tray model (TrayModel)
// only by its properties, slots and "changed" signal.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    TrayIcon(QObject *model, QObject *parent);

private slots:
    void update();

private:
    void call(const char *slot);

    QObject *m_model;
    QMenu m_menu;
    QAction *m_connection;
    QAction *m_showWindow;
    QAction *m_quit;
    QSystemTrayIcon m_icon;
};
