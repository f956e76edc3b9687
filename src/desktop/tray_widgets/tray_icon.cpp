/*
 * Mirrors a model object into a system tray icon and its menu, reaching it by name alone: update
 * copies its properties in, and call sends clicks back to its slots. A property or slot renamed in
 * the model still compiles here but no longer works.
 */
#include "tray_icon.h"

TrayIcon::TrayIcon(QObject *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    m_connection = m_menu.addAction(QString(), this, [this] { call("toggleConnection"); });
    m_showWindow = m_menu.addAction(QString(), this, [this] { call("showWindow"); });
    m_menu.addSeparator();
    m_quit = m_menu.addAction(QString(), this, [this] { call("quit"); });
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            call("showWindow");
    });
    connect(model, SIGNAL(changed()), this, SLOT(update()));
    // Icon and texts are filled in before the first show; the three actions must exist by now,
    // since update writes to them.
    update();
    m_icon.show();
}

void TrayIcon::call(const char *slot)
{
    QMetaObject::invokeMethod(m_model, slot);
}

void TrayIcon::update()
{
    m_icon.setIcon(QIcon(m_model->property("iconSource").toString()));
    m_icon.setToolTip(m_model->property("toolTip").toString());
    m_connection->setText(m_model->property("connectionActionText").toString());
    m_showWindow->setText(m_model->property("showWindowText").toString());
    m_quit->setText(m_model->property("quitText").toString());
}
