// The tunnel service's control socket: any local client may write any bytes. They pass the
// line splitter, the request parser and the dispatcher. Every line gets exactly one reply
// line, a JSON object that carries the request's id and either "ok" or "error" (with the
// kind of failure in "errorCode", one the program can read); the splitter gives back exactly
// the lines that were sent.
#include "firewall_applier.h"
#include "fuzz_support.h"
#include "leak_protection.h"
#include "line_buffer.h"
#include "protocol.h"
#include "resolv_conf.h"
#include "tunnel_controller.h"
#include "tunnel_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <optional>

namespace {

// A firewall that refuses every policy at once: a "firewall" request never reaches this
// machine's nftables.
class RefusingApplier : public FirewallApplier
{
public:
    void apply(const FirewallPolicy &, Done done) override { done(QStringLiteral("no firewall in the fuzzer")); }
    void checkPresent(std::function<void(bool)> done) override { done(false); }
};

// What the controller keeps beside it: the firewall's intent and the DNS backup, in a
// folder of this run. No program can be found on the way (PATH leads nowhere).
struct ServiceState {
    ServiceState() { qputenv("PATH", "/nonexistent"); }
    QTemporaryDir folder;
    RefusingApplier firewall;
    LeakProtection leakProtection{folder.filePath(QStringLiteral("state")), &firewall};
    ResolvConf resolvConf{folder.filePath(QStringLiteral("state")), folder.filePath(QStringLiteral("resolv.conf"))};
};

ServiceState &serviceState()
{
    static ServiceState state;
    return state;
}

QJsonObject replyObject(const QByteArray &reply)
{
    FUZZ_CHECK(reply.endsWith('\n'));
    FUZZ_CHECK(reply.count('\n') == 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
    return document.object();
}

// An error reply names a kind of failure the program reads as that same kind.
void checkRefusal(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QStringLiteral("errorCode"));
    FUZZ_CHECK(code.isString());
    FUZZ_CHECK(TunnelProtocol::errorCodeName(TunnelProtocol::errorCodeFromName(code.toString())) == code.toString());
}

void checkLines(const QByteArray &stream, const QList<LineBuffer::Item> &items)
{
    QList<QByteArray> expected = stream.split('\n');
    expected.removeLast();  // the part after the last newline is still pending
    bool anyTooLong = false;
    for (const LineBuffer::Item &item : items) {
        anyTooLong = anyTooLong || item.tooLong;
        FUZZ_CHECK(item.tooLong || (!item.line.contains('\n') && item.line.size() <= LineBuffer::maxLineBytes));
    }
    if (anyTooLong)
        return;
    FUZZ_CHECK(items.size() == expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QByteArray line = expected[i];
        if (line.endsWith('\r'))
            line.chop(1);
        FUZZ_CHECK(items[i].line == line);
    }
}

void answer(TunnelController &controller, const QByteArray &line)
{
    const RequestParse parsed = parseRequestLine(line);
    if (!parsed.request) {
        FUZZ_CHECK(!parsed.error.isEmpty());
        const QJsonObject reply = replyObject(errorReply(parsed.id, parsed.error));
        FUZZ_CHECK(reply.value(QStringLiteral("error")).isString());
        FUZZ_CHECK(reply.value(QStringLiteral("id")) == parsed.id);
        FUZZ_CHECK(reply.size() == 3);
        checkRefusal(reply);
        return;
    }
    // The request holds only what the line said.
    const QJsonObject sent = QJsonDocument::fromJson(line).object();
    FUZZ_CHECK(parsed.request->id.isDouble() && parsed.request->id == sent.value(QStringLiteral("id")));
    FUZZ_CHECK(parsed.request->method == sent.value(QStringLiteral("method")).toString());
    FUZZ_CHECK(parsed.request->arguments == sent.value(QStringLiteral("arguments")).toObject());

    // A firewall change and the diagnostics answer once the system's tools are done, on a
    // later turn of the event loop, which never comes here; every other request at once.
    std::optional<QByteArray> answered;
    controller.handle(*parsed.request, [&answered](const QByteArray &line) { answered = line; });
    const bool answersLater = parsed.request->method == QLatin1String("firewall")
        || parsed.request->method == QLatin1String("diagnostics");
    FUZZ_CHECK(answered || answersLater);
    if (!answered)
        return;
    const QJsonObject reply = replyObject(*answered);
    FUZZ_CHECK(reply.value(QStringLiteral("id")) == parsed.request->id);
    const bool ok = reply.value(QStringLiteral("ok")) == QJsonValue(true);
    const bool refused = reply.value(QStringLiteral("error")).isString();
    FUZZ_CHECK(ok != refused);
    if (refused)
        checkRefusal(reply);
    // An answered "status" says more than ok: the stage, the data plane and the two switches,
    // and nothing else here (no tunnel, so no figures); an answered "initialize" the protocol
    // version.
    const bool status = ok && parsed.request->method == QLatin1String("status");
    const bool initialized = ok && parsed.request->method == QLatin1String("initialize");
    FUZZ_CHECK(reply.size() == (status || initialized || refused ? 3 : 2));
    const QJsonObject versionOnly{{QStringLiteral("protocolVersion"), TunnelProtocol::version}};
    FUZZ_CHECK(!initialized || reply.value(QStringLiteral("status")).toObject() == versionOnly);
    const QStringList statusKeys{QStringLiteral("allowLocalNetwork"), QStringLiteral("blockWithoutTunnel"),
                                 QStringLiteral("dataPlane"), QStringLiteral("stage")};
    FUZZ_CHECK(!status || reply.value(QStringLiteral("status")).toObject().keys() == statusKeys);
    static const QStringList methods = {QStringLiteral("initialize"), QStringLiteral("start"),
                                        QStringLiteral("stop"),       QStringLiteral("status"),
                                        QStringLiteral("firewall"),   QStringLiteral("diagnostics")};
    FUZZ_CHECK(methods.contains(parsed.request->method) || refused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says where the stream is cut in two reads, as a socket may deliver it.
    const QByteArray stream = Fuzz::bytes(data + 1, size - 1);
    const qsizetype cut = stream.isEmpty() ? 0 : data[0] % (stream.size() + 1);
    LineBuffer buffer;
    QList<LineBuffer::Item> items = buffer.feed(stream.left(cut));
    items += buffer.feed(stream.mid(cut));
    checkLines(stream, items);

    // Queued work (bringing a tunnel up) never runs: the controller goes before any event
    // is processed, and takes what it queued with it.
    ServiceState &state = serviceState();
    TunnelController controller(std::chrono::seconds(1), &state.leakProtection, &state.resolvConf);
    for (const LineBuffer::Item &item : items)
        if (!item.tooLong)
            answer(controller, item.line);
    return 0;
}
