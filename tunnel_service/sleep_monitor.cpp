/*
 * Subscribes once, in the constructor, to a system bus signal and passes on its wake-up half; if
 * that fails, error() says why and resumed() never comes.
 */
#include "sleep_monitor.h"

#include <QDBusConnection>
#include <QDBusError>

SleepMonitor::SleepMonitor(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Checked first, so that the text tells a missing bus from a failed subscription.
    if (!bus.isConnected()) {
        m_error = QStringLiteral("no system bus: %1").arg(bus.lastError().message());
        return;
    }
    // Only logind's own name may send it: the match names the sender.
    if (!bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool))))
        m_error = QStringLiteral("cannot follow logind: %1").arg(bus.lastError().message());
}

void SleepMonitor::onPrepareForSleep(bool goingToSleep)
{
    if (!goingToSleep)
        emit resumed();
}
