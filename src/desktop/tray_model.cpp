/*
 * Turns the tunnel's stage into what a tray shows, and carries the tray's actions back to the
 * connection, the window and the application. Stage changes reach followStage, which reduces them
 * to three states and emits changed; icon, tool tip and action text are worked out from the stored
 * state when read, so they cannot drift from it. Closing the window takes another path, an event
 * filter that hides it while m_hidesOnClose is set. The constructor accepts a null connection or
 * window and then hooks up nothing for it.
 */
#include "tray_model.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include "messages.h"
#include "vpn_connection.h"
#include "window_activity.h"

TrayModel::TrayModel(VpnConnection *vpn, QWindow *window, QObject *parent)
    : QObject(parent)
    , m_vpn(vpn)
    , m_window(window)
{
    if (m_vpn) {
        connect(m_vpn, &VpnConnection::stageChanged, this, &TrayModel::followStage);
        followStage();
    }
    if (m_window)
        m_window->installEventFilter(this);
}

TrayModel::State TrayModel::stateOf(TunnelStage stage)
{
    switch (stage) {
    case TunnelStage::connected:
        return State::connected;
    case TunnelStage::connecting:
    case TunnelStage::waitingConnection:
    case TunnelStage::authenticating:
    case TunnelStage::reconnect:
    case TunnelStage::preparing:
        return State::connecting;
    // Stages not listed count as disconnected, so a new in-between stage needs a case above or the
    // tray shows no attempt under way.
    default:
        return State::disconnected;
    }
}

QString TrayModel::iconSource() const
{
    switch (m_state) {
    case State::connected:
        return QStringLiteral(":/Velmora/desktop/tray_connected.svg");
    case State::connecting:
        return QStringLiteral(":/Velmora/desktop/tray_connecting.svg");
    case State::disconnected:
        break;
    }
    return QStringLiteral(":/Velmora/desktop/tray_disconnected.svg");
}

QString TrayModel::toolTip() const
{
    QString stateKey = QStringLiteral("disconnected");
    if (m_state == State::connected)
        stateKey = QStringLiteral("connected");
    else if (m_state == State::connecting)
        stateKey = QStringLiteral("tray_connecting");
    // The product's name as the window's title writes it, in every language.
    return QStringLiteral("Velmora VPN: ") + translated(stateKey);
}

QString TrayModel::connectionActionText() const
{
    return translated(m_state == State::connected ? QStringLiteral("tray_disconnect") : QStringLiteral("tray_connect"));
}

QString TrayModel::showWindowText() const
{
    return translated(QStringLiteral("tray_show_window"));
}

QString TrayModel::quitText() const
{
    return translated(QStringLiteral("tray_quit"));
}

void TrayModel::setHidesOnClose(bool hides)
{
    if (hides == m_hidesOnClose)
        return;
    m_hidesOnClose = hides;
    // Hidden to the tray, the window is not the last one closed: only quit() ends the run.
    QGuiApplication::setQuitOnLastWindowClosed(!hides);
    emit hidesOnCloseChanged();
}

void TrayModel::toggleConnection()
{
    if (m_vpn)
        m_vpn->toggle();
}

void TrayModel::showWindow()
{
    WindowActivity::bringToFront(m_window);
}

void TrayModel::quit()
{
    QCoreApplication::quit();
}

void TrayModel::retranslate()
{
    emit changed();
}

bool TrayModel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_hidesOnClose) {
        // Ignoring the event tells Qt the close was refused; returning true keeps the window from
        // handling it itself.
        event->ignore();
        m_window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TrayModel::followStage()
{
    const State state = stateOf(m_vpn->stage());
    // Several stages share one state: going from preparing to authenticating stays connecting and
    // emits nothing.
    if (state == m_state)
        return;
    m_state = state;
    emit changed();
}
