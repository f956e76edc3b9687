/*
 * Puts a TrayModel on screen as a system tray icon with a menu. Clicks and menu entries go
 * straight to the model's slots, and the model's changed() brings every text and picture back
 * through update(). The model must not be null and has to outlive its last changed().
 */
#include "tray_icon.h"

#include "messages.h"
#include "tray_model.h"

TrayIcon::TrayIcon(TrayModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    // The actions start without text; update() fills it in, so they must all exist before its
    // first call.
    m_connection = m_menu.addAction(QString(), model, &TrayModel::toggleConnection);
    m_showWindow = m_menu.addAction(QString(), model, &TrayModel::showWindow);
    m_menu.addSeparator();
    m_quit = m_menu.addAction(QString(), model, &TrayModel::quit);
    // The icon does not take ownership of the menu. m_menu is declared before m_icon, so the icon
    // is destroyed first.
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, model, [model](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            model->showWindow();
    });
    connect(model, &TrayModel::changed, this, &TrayIcon::update);
    update();
    m_icon.show();
}

void TrayIcon::update()
{
    m_icon.setIcon(QIcon(m_model->iconSource()));
    m_icon.setToolTip(m_model->toolTip());
    m_connection->setText(m_model->connectionActionText());
    m_showWindow->setText(translated(QStringLiteral("tray_show_window")));
    m_quit->setText(translated(QStringLiteral("tray_quit")));
}
