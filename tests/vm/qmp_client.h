#pragma once

#include "qemu_socket.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QString>

// qemu's machine protocol (QMP) on its monitor socket: what a test asks of the virtual
// machine itself, not of the guest (power button, suspend and wake-up, reset, quit).
class QmpClient
{
public:
    explicit QmpClient(const QString &socketPath);

    QemuSocket &socket() { return m_socket; }
    QString socketPath() const { return m_socket.path(); }
    // The greeting and the capabilities negotiation, once qemu has connected.
    bool negotiate(QDeadlineTimer deadline);
    // The command's "return" object; empty with `error` set on an error or no answer.
    QJsonObject execute(const QString &command, const QJsonObject &arguments, QDeadlineTimer deadline,
                        QString *error = nullptr);
    // The events qemu sent so far ("SHUTDOWN", "RESET", "SUSPEND", "WAKEUP", …), oldest first.
    QList<QJsonObject> events() const { return m_events; }
    // Until qemu sends the event `name` (one after the first `seen` of events()); false at the deadline.
    bool waitForEvent(const QString &name, qsizetype seen, QDeadlineTimer deadline);

private:
    QJsonObject nextMessage(QDeadlineTimer deadline);

    QemuSocket m_socket;
    QList<QJsonObject> m_events;
};
