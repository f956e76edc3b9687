/*
 * Takes the clients' requests, passes them to the tunnel driver, the leak protection and the split
 * tunnel, and answers through the reply function that came with each. Status, initialize, start,
 * stop and the split tunnel are answered before handle() returns; the leak check, diagnostics and
 * firewall settings keep a copy of the reply and answer from a callback. For start and stop the
 * reply says only that the work is queued: how it went shows in the stageChanged and tunnelFailed
 * signals.
 */
#include "tunnel_controller.h"

#include "leak_check.h"
#include "leak_protection.h"
#include "service_diagnostics.h"
#include "split_tunnel.h"
#include "tunnel_protocol.h"
#include "wg_quick_config.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

using namespace TunnelProtocol;

// leakProtection and resolvConf are used later without a null test, so both must be given and stay
// valid as long as requests are handled.
TunnelController::TunnelController(std::chrono::milliseconds handshakeTimeout, LeakProtection *leakProtection,
                                   ResolvConf *resolvConf, DataPlaneChoice plane, QObject *parent)
    : QObject(parent)
    , m_leakProtection(leakProtection)
    , m_resolvConf(resolvConf)
    , m_tunnel(handshakeTimeout, leakProtection, resolvConf, std::move(plane))
{
    connect(&m_tunnel, &TunnelDriver::stageChanged, this, &TunnelController::stageChanged);
    connect(&m_tunnel, &TunnelDriver::failed, this, &TunnelController::tunnelFailed);
}

void TunnelController::handle(const Request &request, const Reply &reply)
{
    if (request.method == Method::status)
        return reply(statusReply(request.id, status(request)));
    if (request.method == Method::leakCheck)
        return leakCheck(request, reply);
    if (request.method == Method::diagnostics)
        return diagnostics(request, reply);
    if (request.method == Method::firewall)
        return firewall(request, reply);
    // The methods below share one reply at the end, where an empty `error` means success. `code`
    // counts only beside an error text: choose() sets it to invalidArguments on entry and leaves
    // it so on success, which does no harm. Errors that set no code go out as `failed`.
    QString error;
    ErrorCode code = ErrorCode::failed;
    if (request.method == Method::initialize) {
        error = initialize(request.arguments);
        // The program learns here whether it speaks this service's version.
        if (error.isEmpty() && m_protocolVersion)
            return reply(initializeReply(request.id, *m_protocolVersion));
    } else if (request.method == Method::start) {
        error = start(request.arguments, &code);
    } else if (request.method == Method::stop) {
        error = stop();
    } else if (request.method == Method::splitTunnel) {
        error = splitTunnel(request, &code);
    } else {
        // The name is the client's text, so the reply repeats no more than 64 characters of it.
        error = QStringLiteral("unknown method \"%1\"").arg(request.method.left(64));
    }
    reply(error.isEmpty() ? okReply(request.id) : errorReply(request.id, error, code));
}

// Both strings must be there; if either is refused, m_tunnelName keeps its former value.
QString TunnelController::initialize(const QJsonObject &arguments)
{
    QString description;
    QString serviceName;
    if (QString e = requireString(arguments, Argument::localizedDescription, &description); !e.isEmpty())
        return e;
    if (QString e = requireString(arguments, Argument::win32ServiceName, &serviceName); !e.isEmpty())
        return e;
    m_tunnelName = description.left(64);
    qInfo().noquote() << "initialized for tunnel" << m_tunnelName;
    return {};
}

// Everything is checked before anything is queued, so a refused start leaves a running tunnel
// alone. *code is set only for a configuration that does not parse; a missing argument goes out
// with the caller's `failed`.
QString TunnelController::start(const QJsonObject &arguments, ErrorCode *code)
{
    QString serverAddress;
    QString configText;
    QString provider;
    if (QString e = requireString(arguments, Argument::serverAddress, &serverAddress); !e.isEmpty())
        return e;
    if (QString e = requireString(arguments, Argument::wgQuickConfig, &configText); !e.isEmpty())
        return e;
    if (QString e = requireString(arguments, Argument::providerBundleIdentifier, &provider); !e.isEmpty())
        return e;
    const WgQuickParseResult parsed = parseWgQuickConfig(configText);
    if (!parsed.config) {
        *code = ErrorCode::invalidConfiguration;
        return QStringLiteral("invalid WireGuard configuration: %1").arg(parsed.error);
    }
    qInfo().noquote() << "start requested for server" << serverAddress.left(256);
    // Queued so that the reply reaches the client before the first stage event.
    QTimer::singleShot(0, this,
                       [this, name = nextInterfaceName(), config = *parsed.config] { m_tunnel.start(name, config); });
    return {};
}

// `split` is kept as a plain pointer and used by later requests and callbacks, so it must outlive
// them.
void TunnelController::setSplitTunnel(SplitTunnel *split)
{
    m_split = split;
    const auto follow = [this] {
        const FirewallSplit wanted = m_split->firewallSplit();
        // Loads may overlap. If split A is still loading when B is set, A's callback finds B in
        // the policy and records nothing; B's callback then records B. After a failed load, the
        // split recorded before stays the one in effect.
        m_leakProtection->setSplit(wanted, [this, wanted](const QString &e) {
            if (!e.isEmpty())
                qWarning().noquote() << "split tunnel:" << e;
            else if (m_leakProtection->policy().split == wanted)  // not overtaken by a newer one
                m_split->setInEffect(wanted);
        });
    };
    connect(split, &SplitTunnel::changed, this, follow);
    // Once by hand: the choices read from the file were there before anyone could hear changed().
    follow();
}

QString TunnelController::splitTunnel(const Request &request, ErrorCode *code)
{
    if (!m_split)
        return QStringLiteral("no split tunnel in this service");
    // The test is for a uid being present, not for its value, so root (0) passes and choose()
    // decides about it. The uid is never read from the arguments: one put there has no effect.
    if (!request.peerUid) {
        *code = ErrorCode::notAllowed;
        return QStringLiteral("the split tunnel is chosen per user, and this request names none");
    }
    return m_split->choose(*request.peerUid, request.arguments, code);
}

// Sent by hand (the user asks): logged, and refused without a tunnel to check.
void TunnelController::leakCheck(const Request &request, const Reply &reply)
{
    // One copy of the policy, so that the device and the servers belong to the same moment. The
    // stage alone is not enough, as the probes need the device's name.
    const FirewallPolicy policy = m_leakProtection->policy();
    if (m_tunnel.stage() != TunnelStage::connected || !policy.tunnel || policy.tunnel->device.isEmpty())
        return reply(errorReply(request.id, QStringLiteral("not connected"), ErrorCode::notConnected));
    LeakProbes::Setup setup;
    setup.tunnelDevice = policy.tunnel->device;
    // Takes the first IPv4 server, or the very first server where there is no IPv4 one. For an
    // IPv6 server A followed by IPv4 servers B and C, A is taken, B replaces it and C changes
    // nothing. An empty list leaves the resolver null.
    for (const QHostAddress &server : policy.lookupServers)
        if (setup.networkResolver.isNull()
            || (server.protocol() == QAbstractSocket::IPv4Protocol
                && setup.networkResolver.protocol() != QAbstractSocket::IPv4Protocol))
            setup.networkResolver = server;
    qInfo().noquote() << "leak check requested";
    // The callbacks run after this function has returned, so setup, id and reply are captured by
    // copy.
    m_leakCheckWorker.run<LeakProbes::Result>(
        this, [setup] { return LeakProbes::run(setup); },
        [id = request.id, reply](const LeakProbes::Result &result) {
            if (!result.error.isEmpty())
                return reply(errorReply(id, result.error));
            qInfo().noquote() << "leak check:" << result.report.value(TunnelProtocol::LeakCheck::outside).toInteger()
                              << "packet(s) outside the tunnel";
            reply(statusReply(id, {{Status::leakCheck, result.report}}));
        });
}

// Asked about once a second while the program shows the connection: cheap, and not logged.
QJsonObject TunnelController::status(const Request &request)
{
    // The driver's figures come first: a key inserted below replaces one of the same name.
    QJsonObject result = m_tunnel.figures();
    result.insert(Status::stage, tunnelStageCode(m_tunnel.stage()));
    result.insert(Status::dataPlane, m_tunnel.planeName());
    // The switches in effect, named as the firewall method's arguments: a client that was not
    // there when another changed them (a command line) learns them before it sets one.
    result.insert(Argument::allowLocalNetwork, m_leakProtection->intent().allowLocalNetwork);
    result.insert(Argument::blockWithoutTunnel, m_leakProtection->intent().blockWithoutTunnel);
    // The split belongs to one user, so it is added only when the request names one. diagnostics()
    // passes an empty Request, and its answer therefore holds no user's choice.
    if (m_split && request.peerUid)
        result.insert(Status::splitTunnel, m_split->status(*request.peerUid));
    return result;
}

// Asked for by hand when something is wrong: logged, and read-only.
void TunnelController::diagnostics(const Request &request, const Reply &reply)
{
    qInfo().noquote() << "diagnostics requested";
    // The tools' part captures nothing, so it touches no member of this object while it runs. The
    // status is read in the second callback, once the tools are done: the stage in the answer may
    // be newer than the request.
    m_diagnosticsTools.run<ServiceDiagnostics::ToolOutput>(
        this, [] { return ServiceDiagnostics::runTools(devicePrefix()); },
        [this, id = request.id, reply](const ServiceDiagnostics::ToolOutput &tools) {
            reply(statusReply(id, ServiceDiagnostics::collect(status(Request{}), *m_resolvConf, tools)));
        });
}

// Queued like start(), so the reply goes out before the stage events that stopping causes. There
// is no error even when no tunnel is up.
QString TunnelController::stop()
{
    QTimer::singleShot(0, this, [this] { m_tunnel.stop(); });
    return {};
}

void TunnelController::firewall(const Request &request, const Reply &reply)
{
    // Both switches must be in the request, as a missing one is no bool and is refused rather than
    // taken as false. To change one, a client sends the other's present value along, which
    // status() gives it.
    const QJsonValue local = request.arguments.value(Argument::allowLocalNetwork);
    const QJsonValue block = request.arguments.value(Argument::blockWithoutTunnel);
    if (!local.isBool())
        return reply(errorReply(
            request.id, QStringLiteral("argument \"%1\" must be true or false").arg(Argument::allowLocalNetwork)));
    if (!block.isBool())
        return reply(errorReply(
            request.id, QStringLiteral("argument \"%1\" must be true or false").arg(Argument::blockWithoutTunnel)));
    // Read before setSettings(), which may change the intent before its callback runs; comparing
    // afterwards could then miss the change.
    const Intent before = m_leakProtection->intent();
    const bool allowLocal = local.toBool();
    const bool blockWithout = block.toBool();
    m_leakProtection->setSettings(
        allowLocal, blockWithout, [this, id = request.id, reply, before, allowLocal, blockWithout](const QString &e) {
            if (!e.isEmpty())
                return reply(errorReply(id, e, ErrorCode::firewallFailed));
            qInfo().noquote() << "firewall: local network" << (allowLocal ? "allowed" : "blocked")
                              << "; blocking without tunnel" << (blockWithout ? "on" : "off");
            // Setting the values already in force is answered with ok but raises no signal. After
            // a real change the signal comes before the reply, and after a failure there is only
            // the error.
            if (before.allowLocalNetwork != allowLocal || before.blockWithoutTunnel != blockWithout)
                emit firewallChanged(allowLocal, blockWithout);
            reply(okReply(id));
        });
}

void TunnelController::checkTunnelSoon(const QString &reason)
{
    m_tunnel.checkSoon(reason);
}

void TunnelController::shutDown()
{
    m_tunnel.shutDown();
}

// With pid 1234 the first tunnel's name ends in "1234n1" and the next in "1234n2". The "n" keeps
// pid 12 with tunnel 31 ("12n31") apart from pid 123 with tunnel 1 ("123n1"). start() calls this
// when the request comes, not when the queued start runs, so two quick requests get different
// names.
QString TunnelController::nextInterfaceName()
{
    // UAPI sockets live in one folder shared by all network namespaces, so the name must be
    // unique machine-wide: the pid separates services, the counter separates tunnels.
    return devicePrefix() + QStringLiteral("%1n%2").arg(QCoreApplication::applicationPid()).arg(++m_interfaceCounter);
}
