/*
 * Sends scripts and files to the guest's agent as numbered requests and turns the answer line into
 * a GuestRun. run() and put() both go through request(), which writes one request and reads lines
 * until the answer with its number, the end of the socket or the deadline. waitForReady() reads
 * from the same stream, so it belongs before the first request of a boot: lines it passes over are
 * gone.
 */
#include "agent_channel.h"

#include <QList>

QString GuestRun::describe() const
{
    if (!error.isEmpty())
        return error;
    // Both outputs go in through one arg() call, so a "%3" printed by the script is not taken for
    // the place of the error output.
    return QStringLiteral("exit code %1\n--- standard output:\n%2\n--- standard error:\n%3")
        .arg(exitCode)
        .arg(QString::fromUtf8(out.right(6000)), QString::fromUtf8(err.right(6000)));
}

AgentChannel::AgentChannel(const QString &socketPath)
    : m_socket(socketPath)
{
}

QByteArray AgentChannel::waitForReady(QDeadlineTimer deadline)
{
    while (!deadline.hasExpired()) {
        const QByteArray line = m_socket.takeLine(deadline);
        if (line.startsWith("READY "))
            return line.mid(6).trimmed();
        // An empty line alone does not end the wait; the loop's condition settles whether time is
        // up.
        if (line.isEmpty() && m_socket.ended())
            return {};
        // An answer an earlier boot left behind: not this boot's.
    }
    return {};
}

GuestRun AgentChannel::run(const QByteArray &script, QDeadlineTimer deadline)
{
    return request("RUN", script, deadline);
}

GuestRun AgentChannel::put(const QString &path, const QByteArray &bytes, int mode, QDeadlineTimer deadline)
{
    // The agent reads the path as the rest of the line: it must hold no line feed.
    if (!path.startsWith(u'/') || path.contains(u'\n'))
        return {.error = QStringLiteral("not an absolute path on one line: %1").arg(path)};
    // The mode travels as octal text: 0644 becomes "644 /root/a" at the end of the header.
    return request("PUT", bytes, deadline, QByteArray::number(mode, 8) + ' ' + path.toUtf8());
}

GuestRun AgentChannel::request(const QByteArray &verb, const QByteArray &payload, QDeadlineTimer deadline,
                               const QByteArray &rest)
{
    if (!m_socket.isConnected())
        return {.error = QStringLiteral("the guest's agent is not connected")};
    // The number is used up even when the request times out, so a late answer cannot pass for the
    // next one's.
    const QByteArray id = QByteArray::number(m_nextId++);
    QByteArray header = verb + ' ' + id + ' ' + QByteArray::number(payload.size());
    if (!rest.isEmpty())
        header += ' ' + rest;
    m_socket.write(header + '\n' + payload);
    while (true) {
        const QByteArray line = m_socket.takeLine(deadline);
        if (line.isEmpty()) {
            if (m_socket.ended())
                return {.error = QStringLiteral("the guest's agent went away (qemu ended)")};
            if (deadline.hasExpired())
                return {.error = QStringLiteral("no answer from the guest in time")};
            continue;
        }
        if (line.startsWith("READY "))
            return {.error = QStringLiteral("the guest's agent started again before it answered (a reboot?)")};
        // "DONE 3 0 aGk= -" answers request 3 with exit code 0, output "hi" and no error output.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 5 || fields[0] != "DONE" || fields[1] != id)
            continue;  // the answer to a request given up on earlier
        const auto decoded = [](const QByteArray &field) {
            return field == "-" ? QByteArray() : QByteArray::fromBase64(field);
        };
        return {.exitCode = fields[2].toInt(), .out = decoded(fields[3]), .err = decoded(fields[4])};
    }
}
