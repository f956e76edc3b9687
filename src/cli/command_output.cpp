/*
 * Turns a CommandReply into printed text, either lines for people or one line of JSON. The lines
 * are chosen by the request's command, and their figures and names are read from reply.data by
 * key, so those keys have to match the ones CommandRunner inserts. A key that is absent reads as
 * an empty string, zero or false instead of raising an error, so a key renamed on one side only
 * shows up as blank text. No state is kept between calls.
 */
#include "command_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace {
// Hours are neither padded nor wrapped into days, while minutes and seconds take two digits: 3725
// gives "1:02:05" and 90000 gives "25:00:00".
QString duration(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString bytes(qint64 count)
{
    // The C locale keeps the output the same for every user. The traditional format counts in
    // steps of 1024, so 1536 gives "1.5 kB".
    return QLocale::c().formattedDataSize(count, 1, QLocale::DataSizeTraditionalFormat);
}

QString serverLine(const QJsonObject &server)
{
    // One arg call with three values fills the places in a single pass, so a "%1" inside a label
    // stays as it is.
    return QStringLiteral("%1 (%2, %3)")
        .arg(server.value(QStringLiteral("label")).toString(), server.value(QStringLiteral("group")).toString(),
             server.value(QStringLiteral("entry")).toString());
}

QString statusText(const QJsonObject &data)
{
    QString text = QStringLiteral("Stage: ") + data.value(QStringLiteral("stage")).toString() + u'\n';
    const QJsonObject server = data.value(QStringLiteral("server")).toObject();
    text += QStringLiteral("Server: ") + (server.isEmpty() ? QStringLiteral("none chosen") : serverLine(server))
        + u'\n';
    if (const QString plane = data.value(QStringLiteral("dataPlane")).toString(); !plane.isEmpty())
        text += QStringLiteral("Data plane: ") + plane + u'\n';
    const QJsonObject figures = data.value(QStringLiteral("figures")).toObject();
    if (!figures.isEmpty()) {
        text += QStringLiteral("Connected for: ")
            + duration(figures.value(QStringLiteral("connectedSeconds")).toInteger()) + u'\n';
        // A missing key is told apart from 0: the first prints "none yet", the second "0 s ago".
        const QJsonValue handshake = figures.value(QStringLiteral("lastHandshakeSeconds"));
        text += QStringLiteral("Last handshake: ")
            + (handshake.isUndefined() ? QStringLiteral("none yet")
                                       : QStringLiteral("%1 s ago").arg(handshake.toInteger()))
            + u'\n';
        text += QStringLiteral("Received: ") + bytes(figures.value(QStringLiteral("receivedBytes")).toInteger())
            + QStringLiteral(", sent: ") + bytes(figures.value(QStringLiteral("sentBytes")).toInteger()) + u'\n';
    }
    return text;
}

// "*" before the chosen server, a blank before the others.
QString mark(const QJsonObject &server)
{
    return server.value(QStringLiteral("current")).toBool() ? QStringLiteral("*") : QStringLiteral(" ");
}

// Columns padded by hand rather than with chained QString::arg: that takes a char16_t for a
// number, and it would fill in a "%1" that a server's name (a file's name) brings along.
QString column(const QJsonObject &server, const char *key, int width)
{
    // leftJustified does not cut, so a value longer than the width is kept whole and pushes the
    // rest of its line to the right.
    return server.value(QLatin1String(key)).toString().leftJustified(width) + u' ';
}

QString serversText(const QJsonObject &data)
{
    QString text;
    for (const QJsonValue &value : data.value(QStringLiteral("servers")).toArray()) {
        const QJsonObject server = value.toObject();
        text += mark(server) + u' ' + QString::number(server.value(QStringLiteral("number")).toInt()).rightJustified(2)
            + u' ' + column(server, "label", 16) + column(server, "group", 8)
            + server.value(QStringLiteral("entry")).toString() + u'\n';
    }
    const QJsonArray own = data.value(QStringLiteral("own")).toArray();
    if (!own.isEmpty())
        text += QStringLiteral("My servers:\n");
    for (const QJsonValue &value : own) {
        const QJsonObject server = value.toObject();
        // The four blanks match a blank, the two-digit number and a blank in the list above, so
        // names start in the same column as labels.
        text += mark(server) + QStringLiteral("    ") + column(server, "name", 16)
            + server.value(QStringLiteral("entry")).toString() + u'\n';
    }
    return text;
}

QString firewallText(const QJsonObject &data)
{
    const auto onOff = [&data](const char *key) {
        return data.value(QLatin1String(key)).toBool() ? QStringLiteral("on") : QStringLiteral("off");
    };
    return QStringLiteral("Allow local network: %1\nBlock connections without VPN: %2\n")
        .arg(onOff("allowLan"), onOff("blockWithoutVpn"));
}
}  // namespace

QString CommandOutput::forPeople(const CommandRequest &request, const CommandReply &reply)
{
    QString text;
    if (!reply.message.isEmpty())
        text += reply.message + u'\n';
    // A failed status still prints its lines when it carries data. For connect the exit code is
    // tested too, because its failure replies can also name the server.
    if (request.command == u"status" && !reply.data.isEmpty())
        text += statusText(reply.data);
    else if (request.command == u"servers")
        text += serversText(reply.data);
    else if (request.command == u"firewall" && !reply.data.isEmpty())
        text += firewallText(reply.data);
    else if (request.command == u"connect" && reply.exitCode == CommandExit::ok)
        text += QStringLiteral("Server: ") + serverLine(reply.data.value(QStringLiteral("server")).toObject()) + u'\n';
    return text;
}

QString CommandOutput::forScripts(const CommandReply &reply)
{
    // Compact JSON has no line breaks of its own, so a script can read one reply as one line.
    return QString::fromUtf8(QJsonDocument(reply.toJson()).toJson(QJsonDocument::Compact)) + u'\n';
}
