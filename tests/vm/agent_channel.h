#pragma once

#include "qemu_socket.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// What a request to the guest's agent came to: the script's exit code and output, or why
// the guest gave no answer (`error`, with exitCode -1).
struct GuestRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString error;

    bool succeeded() const { return error.isEmpty() && exitCode == 0; }
    // The whole answer in one text, for a test's failure message.
    QString describe() const;
};

// The test's end of the guest's agent (tests/vm/guest/velmora-lab-agent) on the
// virtio-serial port "velmora.lab": requests and answers as the agent's header describes.
class AgentChannel
{
public:
    explicit AgentChannel(const QString &socketPath);

    QemuSocket &socket() { return m_socket; }
    QString socketPath() const { return m_socket.path(); }
    // The boot id of the next READY line: an agent listens. Empty at the deadline.
    QByteArray waitForReady(QDeadlineTimer deadline);
    // The script run by bash as root.
    GuestRun run(const QByteArray &script, QDeadlineTimer deadline);
    // The bytes written to an absolute path in the guest, its folders made as needed.
    GuestRun put(const QString &path, const QByteArray &bytes, int mode, QDeadlineTimer deadline);

private:
    GuestRun request(const QByteArray &verb, const QByteArray &payload, QDeadlineTimer deadline,
                     const QByteArray &rest = {});

    QemuSocket m_socket;
    quint64 m_nextId = 1;
};
