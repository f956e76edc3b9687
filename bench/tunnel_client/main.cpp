// bench-tunnel-client SOCKET up CONFIG_FILE   send start, wait for the stage "connected"
// bench-tunnel-client SOCKET down             send stop, wait for the stage "disconnected"
//
// Speaks the tunnel service's JSON-line protocol directly, so nothing but the service is
// timed: the clock starts as the request is written and stops when the awaited stage
// event is read. Prints "ms=<total>" and every stage seen on the way with its time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <cstdio>

namespace {

constexpr int callTimeoutMs = 30000;

QJsonObject nextLine(QLocalSocket &socket, QByteArray &buffer, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!buffer.contains('\n')) {
        const int left = timeoutMs - int(waited.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return {};
        buffer += socket.readAll();
    }
    const qsizetype end = buffer.indexOf('\n');
    const QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    return QJsonDocument::fromJson(line).object();
}

int fail(const char *why)
{
    std::fprintf(stderr, "bench-tunnel-client: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool up = args.size() == 4 && args[2] == u"up";
    if (!up && !(args.size() == 3 && args[2] == u"down"))
        return fail("usage: bench-tunnel-client SOCKET up CONFIG_FILE | SOCKET down");

    QJsonObject request{{"id", 1}, {"method", up ? "start" : "stop"}, {"arguments", QJsonObject{}}};
    if (up) {
        QFile file(args[3]);
        if (!file.open(QIODevice::ReadOnly))
            return fail("cannot read the configuration");
        const QString config = QString::fromUtf8(file.readAll()).trimmed();
        const QString endpoint = config.section(u'\n', -1).section(u'=', 1).trimmed();
        request[QStringLiteral("arguments")] = QJsonObject{
            {"serverAddress", endpoint + QStringLiteral("#1")},
            {"wgQuickConfig", config},
            {"providerBundleIdentifier", "com.ostrand.wireguardvpn.WGExtension"}};
    }
    const QString awaited = up ? QStringLiteral("connected") : QStringLiteral("disconnected");

    QLocalSocket socket;
    socket.connectToServer(args[1]);
    if (!socket.waitForConnected(5000))
        return fail("the tunnel service is not reachable");
    QByteArray buffer;
    // A new client is told the current stage first; read it so it is not taken for an answer.
    if (nextLine(socket, buffer, 5000).isEmpty())
        return fail("the service did not tell its stage");

    QElapsedTimer clock;
    clock.start();
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();

    QString stages;
    for (;;) {
        const QJsonObject line = nextLine(socket, buffer, callTimeoutMs - int(clock.elapsed()));
        const double ms = clock.nsecsElapsed() / 1e6;
        if (line.isEmpty())
            return fail(qPrintable(QStringLiteral("no stage %1 in time; seen:%2").arg(awaited, stages)));
        if (line.contains(QStringLiteral("error")))
            return fail(qPrintable(line.value(QStringLiteral("error")).toString()));
        const QString event = line.value(QStringLiteral("event")).toString();
        if (event == u"error")
            return fail(qPrintable(line.value(QStringLiteral("message")).toString()));
        if (event != u"stage")
            continue;
        const QString code = line.value(QStringLiteral("code")).toString();
        stages += QStringLiteral(" %1@%2").arg(code).arg(ms, 0, 'f', 1);
        if (code == awaited) {
            std::printf("ms=%.1f stages=%s\n", ms, qPrintable(stages.trimmed().replace(u' ', u',')));
            return 0;
        }
        if (up && code == u"disconnected")
            return fail(qPrintable(QStringLiteral("the tunnel went down; seen:") + stages));
    }
}
