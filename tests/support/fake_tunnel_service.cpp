/*
 * Answers newline-ended JSON requests on a local socket from state that a test sets. A connecting
 * client is remembered and told the current stage; each line it then sends is recorded, checked by
 * refusalOf and the failures from failMethod, and answered with one reply carrying the request's
 * id. Stage and error events go to the connected clients outside any reply. The stage is shared:
 * sendStage changes what status reports and whether leakCheck is accepted. Everything runs on the
 * event loop, so a test must let it spin before a request is seen.
 */
#include "fake_tunnel_service.h"

#include "base/app_settings.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QtTest>
#include <unistd.h>

namespace {
void sendLine(QLocalSocket *client, const QJsonObject &message)
{
    // Compact JSON holds no raw line break, so the newline marks the end of the message for a
    // reader that works line by line.
    client->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    client->flush();
}
}  // namespace

FakeTunnelService::FakeTunnelService()
    : m_path(m_folder.filePath(QStringLiteral("tunnel.sock")))
{
    m_server.listen(m_path);
    // The program talks only to a listener of the service's uid; this stand-in runs as the
    // test's own user.
    AppSettings::instance().set(AppSettings::Key::TunnelServiceUid, QString::number(::geteuid()));
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket *client = m_server.nextPendingConnection()) {
            m_clients << client;
            connect(client, &QLocalSocket::readyRead, this, [this, client] { onReadyRead(client); });
            sendLine(client, {{"event", "stage"}, {"code", m_stage}});
        }
    });
}

QList<FakeTunnelService::Request> FakeTunnelService::requestsFor(const QString &method) const
{
    QList<Request> matching;
    for (const Request &request : requests)
        if (request.method == method)
            matching << request;
    return matching;
}

void FakeTunnelService::failMethod(const QString &method, const QString &error, TunnelProtocol::ErrorCode code)
{
    // Keyed by method: a second call replaces both text and code, and the failure then holds for
    // every later request, across goAway and comeBack too.
    m_failures.insert(method, error);
    m_failureCodes.insert(method, code);
}

void FakeTunnelService::sendStage(const QString &code)
{
    // Stored before the broadcast, so a client that connects during the wait below is greeted with
    // the new stage.
    m_stage = code;
    for (const auto &client : std::as_const(m_clients))
        if (client)
            sendLine(client, {{"event", "stage"}, {"code", code}});
    QTest::qWait(50);
}

void FakeTunnelService::sendError(const QString &message, TunnelProtocol::ErrorCode code)
{
    for (const auto &client : std::as_const(m_clients))
        if (client)
            sendLine(client,
                     {{"event", "error"}, {"message", message}, {"errorCode", TunnelProtocol::errorCodeName(code)}});
}

bool FakeTunnelService::waitForClient(int timeoutMs)
{
    // Counts clients accepted since the last goAway, including any that have disconnected since.
    return QTest::qWaitFor([this] { return !m_clients.isEmpty(); }, timeoutMs);
}

void FakeTunnelService::goAway()
{
    // The listener closes first, so a client that reconnects as soon as it is cut off finds nobody
    // there.
    m_server.close();
    for (const auto &client : std::as_const(m_clients))
        if (client)
            client->abort();
    m_clients.clear();
}

void FakeTunnelService::comeBack()
{
    // Reset before listening, so that a returning client is greeted with "disconnected". Recorded
    // requests, failures and the split tunnel are kept.
    m_stage = QStringLiteral("disconnected");
    m_server.listen(m_path);
}

QString FakeTunnelService::refusalOf(const QString &method, const QJsonObject &arguments) const
{
    if (method == u"leakCheck" && m_stage != u"connected")
        return QStringLiteral("not connected");
    if (method != u"splitTunnel")
        return {};
    const QString mode = arguments.value(u"mode").toString();
    if (mode != u"off" && mode != u"exclude" && mode != u"only")
        return QStringLiteral("splitTunnel: mode must be off, exclude or only");
    if (!arguments.value(u"apps").isArray())
        return QStringLiteral("splitTunnel: apps must be a list");
    // One to 255 characters, not starting with a dot or hyphen: "org.example.App" passes, "a/b"
    // and "" do not. An empty list passes in every mode.
    static const QRegularExpression appId(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,254}$"));
    for (const QJsonValue &app : arguments.value(u"apps").toArray())
        if (!app.isString() || !appId.match(app.toString()).hasMatch())
            return QStringLiteral("splitTunnel: not a desktop id");
    return {};
}

void FakeTunnelService::onReadyRead(QLocalSocket *client)
{
    // One signal may bring several requests or part of one; an unfinished line stays buffered
    // until its newline arrives.
    while (client->canReadLine()) {
        const QJsonObject request = QJsonDocument::fromJson(client->readLine()).object();
        const QString method = request.value(u"method").toString();
        requests << Request{method, request.value(u"arguments").toObject()};
        QJsonObject reply{{"id", request.value(u"id")}};
        const QString refusal = refusalOf(method, request.value(u"arguments").toObject());
        // A scripted failure wins over a refusal, so a bad mode still gets the error given to
        // failMethod.
        if (!refusal.isEmpty() && !m_failures.contains(method)) {
            reply.insert(QStringLiteral("error"), refusal);
            reply.insert(QStringLiteral("errorCode"),
                         TunnelProtocol::errorCodeName(method == u"leakCheck"
                                                           ? TunnelProtocol::ErrorCode::notConnected
                                                           : TunnelProtocol::ErrorCode::invalidArguments));
        } else if (m_failures.contains(method)) {
            reply.insert(QStringLiteral("error"), m_failures.value(method));
            reply.insert(QStringLiteral("errorCode"), TunnelProtocol::errorCodeName(m_failureCodes.value(method)));
        } else {
            reply.insert(QStringLiteral("ok"), true);
        }
        if (method == u"status" && !m_failures.contains(method)) {
            // Works on a copy, leaving the test's own object unchanged; a "stage" set there is
            // overridden. With mode "exclude" and caught 2, the reply holds {"mode": "exclude",
            // "caught": 2}.
            QJsonObject answer = status;
            answer.insert(QStringLiteral("stage"), m_stage);
            answer.insert(QStringLiteral("splitTunnel"),
                          QJsonObject{{"mode", splitTunnel.value(u"mode")}, {"caught", caught}});
            reply.insert(QStringLiteral("status"), answer);
        }
        if (method == u"leakCheck" && refusal.isEmpty() && !m_failures.contains(method))
            reply.insert(QStringLiteral("status"), QJsonObject{{"leakCheck", leakCheck}});
        if (method == u"splitTunnel" && refusal.isEmpty() && !m_failures.contains(method))
            splitTunnel = request.value(u"arguments").toObject();
        if (method == u"diagnostics" && !m_failures.contains(method))
            reply.insert(QStringLiteral("status"), diagnostics);
        if (method == u"initialize" && !m_failures.contains(method) && protocolVersion)
            reply.insert(QStringLiteral("status"),
                         QJsonObject{{TunnelProtocol::Initialize::protocolVersion, *protocolVersion}});
        sendLine(client, reply);
        emit requestReceived();
    }
}
