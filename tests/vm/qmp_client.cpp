/*
 * Sends commands as single lines of JSON and reads the answers from the same stream in which qemu
 * reports events. Events met while waiting for an answer are kept in one list, which
 * waitForEvent() searches before it reads on. negotiate() has to succeed before other commands.
 */
#include "qmp_client.h"

#include <QJsonDocument>

QmpClient::QmpClient(const QString &socketPath)
    : m_socket(socketPath)
{
}

QJsonObject QmpClient::nextMessage(QDeadlineTimer deadline)
{
    while (true) {
        const QByteArray line = m_socket.takeLine(deadline);
        // An empty object stands for no message and ends the wait in the callers.
        if (line.isEmpty())
            return {};
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        if (!message.contains(QStringLiteral("event")))
            return message;
        m_events << message;
    }
}

bool QmpClient::negotiate(QDeadlineTimer deadline)
{
    if (!nextMessage(deadline).contains(QStringLiteral("QMP")))
        return false;
    QString error;
    execute(QStringLiteral("qmp_capabilities"), {}, deadline, &error);
    return error.isEmpty();
}

QJsonObject QmpClient::execute(const QString &command, const QJsonObject &arguments, QDeadlineTimer deadline,
                               QString *error)
{
    QJsonObject request{{QStringLiteral("execute"), command}};
    if (!arguments.isEmpty())
        request.insert(QStringLiteral("arguments"), arguments);
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // Requests carry no id, so the next message that is not an event is taken as the answer; one
    // command at a time.
    const QJsonObject answer = nextMessage(deadline);
    QString problem;
    if (answer.isEmpty())
        problem = QStringLiteral("no answer from qemu to %1").arg(command);
    else if (answer.contains(QStringLiteral("error")))
        problem = answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("desc")).toString();
    if (error)
        *error = problem;
    // A command that returns nothing gives an empty object too, so only the error text tells
    // success from failure.
    return problem.isEmpty() ? answer.value(QStringLiteral("return")).toObject() : QJsonObject();
}

bool QmpClient::waitForEvent(const QString &name, qsizetype seen, QDeadlineTimer deadline)
{
    while (true) {
        // With seen at 2 and three events stored, only the third is looked at. An event that
        // arrived during execute() is found here.
        for (qsizetype k = seen; k < m_events.size(); ++k) {
            if (m_events.at(k).value(QStringLiteral("event")).toString() == name)
                return true;
        }
        seen = m_events.size();
        const QByteArray line = m_socket.takeLine(deadline);
        if (line.isEmpty())
            return false;
        // Only events come unasked.
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        if (message.contains(QStringLiteral("event")))
            m_events << message;
    }
}
