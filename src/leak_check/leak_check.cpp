/*
 * Puts up to three questions about the running tunnel at the same time and settles each into its
 * own answer in one shared LeakCheckResult. LeakCheck::run notes the tunnel's own side first, then
 * starts the coroutines, which write through a pointer into run's frame; run therefore awaits them
 * before it reads the verdict, logs it and stores the text on disk. The failures they handle
 * become Answer::failed with a problem text, so one question that could not be asked leaves the
 * others standing.
 */
#include "leak_check.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkInterface>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/app_settings.h"
#include "base/debug_log.h"
#include "dns_echo.h"
#include "geo_request.h"
#include "platform/tunnel_backend.h"
#include "tunnel_protocol.h"
#include "vpn_connection.h"
#include "wg_quick_config.h"

namespace {
using Answer = LeakCheckResult::Answer;

// What the configuration in use says about the tunnel's side: the server's endpoint host,
// the tunnel's own addresses and resolvers. The private key is read past, never kept.
struct TunnelSide {
    QString server;
    QStringList addresses;
    QStringList resolvers;
};

TunnelSide tunnelSide(const VpnConnection *vpn)
{
    TunnelSide side;
    const WgQuickParseResult parsed = parseWgQuickConfig(vpn->configurationInUse());
    // A configuration that does not parse gives empty fields, not an error. No seen address can
    // then match the tunnel's side, so askLocation cannot answer clean.
    if (!parsed.config)
        return side;
    for (const IpPrefix &prefix : parsed.config->addresses)
        side.addresses << prefix.address.toString();
    for (const QHostAddress &resolver : parsed.config->dnsServers)
        side.resolvers << resolver.toString();
    // The first peer stands for the server; endpoints of further peers are not taken.
    if (!parsed.config->peers.isEmpty())
        side.server = parsed.config->peers.first().endpointHost;
    return side;
}

// Whether an address is one of this machine's own outside the tunnel: a direct path.
bool isOwnDirectAddress(const QHostAddress &address, const QStringList &tunnelAddresses)
{
    // The tunnel's addresses sit on a local interface too, so they have to be ruled out before the
    // interfaces are walked, or the tunnel itself would count as a direct path.
    if (tunnelAddresses.contains(address.toString()))
        return false;
    // The tolerant comparison lets an IPv4 address match its IPv4-mapped IPv6 form. A router's
    // public address is on no interface here, so it gives false and askLocation ends in unsure.
    for (const QHostAddress &own : QNetworkInterface::allAddresses())
        if (own.isEqual(address, QHostAddress::TolerantConversion))
            return !own.isLoopback();
    return false;
}

QCoro::Task<> askService(VpnConnection *vpn, LeakCheckResult *result)
{
    try {
        auto asking = vpn->backend()->leakCheck();
        const QJsonObject answer = co_await std::move(asking);
        const QJsonValue total = answer.value(TunnelProtocol::LeakCheck::outside);
        // A missing or non-numeric count has to fail here: read as a number it would be 0, which
        // means clean below.
        if (!total.isDouble() || total.toDouble() < 0) {
            result->probes = Answer::failed;
            result->probesProblem = QStringLiteral("the tunnel service's answer holds no count");
            co_return;
        }
        result->outside = total.toInt();
        for (const QJsonValue &value : answer.value(TunnelProtocol::LeakCheck::probes).toArray()) {
            const QJsonObject probe = value.toObject();
            // These counts are only shown: a name is cut to 32 characters and a count of -3 is
            // kept as 0. The answer rests on the total alone.
            result->probeCounts << LeakCheckResult::Probe{
                probe.value(TunnelProtocol::LeakCheck::name).toString().left(32),
                qMax(0, probe.value(TunnelProtocol::LeakCheck::outside).toInt())};
        }
        result->probes = result->outside > 0 ? Answer::leak : Answer::clean;
    } catch (const TunnelError &error) {
        // Caught here so that awaiting this task in run does not throw the error again and lose
        // the other two answers.
        result->probes = Answer::failed;
        result->probesProblem = error.detail();
    }
}

// The addresses come by value, so the coroutine's frame holds its own copy while it is suspended.
QCoro::Task<> askLocation(LeakCheckResult *result, QStringList tunnelAddresses)
{
    auto asking = GeoRequest::ask();
    const HttpResult answer = co_await std::move(asking);
    if (!answer.isSuccess()) {
        result->address = Answer::failed;
        result->addressProblem = answer.message();
        co_return;
    }
    // Text that is no address, or a missing field, parses to a null address, which is answered as
    // failed below.
    const QHostAddress seen(answer.value().object().value(QStringLiteral("ip")).toString());
    if (seen.isNull()) {
        result->address = Answer::failed;
        result->addressProblem = QStringLiteral("the IP-location service named no address");
        co_return;
    }
    result->seenAddress = seen.toString();
    if (seen.toString() == result->serverAddress || tunnelAddresses.contains(seen.toString()))
        result->address = Answer::clean;
    else if (isOwnDirectAddress(seen, tunnelAddresses))
        result->address = Answer::leak;
    else
        result->address = Answer::unsure;  // another exit address of the provider, or a router's
}

QCoro::Task<> askZone(LeakCheckResult *result, QStringList tunnelAddresses)
{
    auto asking = DnsEcho::ask(result->zone, AppSettings::instance().leakCheckDns());
    const DnsEcho::Answer answer = co_await std::move(asking);
    if (answer.resolver.isEmpty()) {
        result->dns = Answer::failed;
        result->dnsProblem = answer.problem;
        co_return;
    }
    result->resolverSeen = answer.resolver;
    // The tunnel's resolver, or the server (a resolver on it asks from its address).
    const bool tunnelSide = result->tunnelResolvers.contains(answer.resolver)
        || answer.resolver == result->serverAddress || tunnelAddresses.contains(answer.resolver);
    // There is no unsure here: a resolver that matches nothing on the tunnel's side counts as a
    // leak.
    result->dns = tunnelSide ? Answer::clean : Answer::leak;
}

void keep(const LeakCheckResult &result)
{
    const QString path = LeakCheck::lastFilePath();
    QDir().mkpath(QFileInfo(path).path());
    // The text goes to a temporary file that replaces the old one only on commit, so a failed
    // write leaves the previous result readable.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return debugLog(QStringLiteral("leak check not kept: ") + file.errorString());
    // Narrowed before the text is written, since the text names the addresses seen.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(result.text().toUtf8());
    if (!file.commit())
        debugLog(QStringLiteral("leak check not kept: ") + file.errorString());
}
}  // namespace

QString LeakCheck::lastFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/leak-check.txt");
}

QString LeakCheck::lastText()
{
    QFile file(lastFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 65,536 bytes, whatever the file has grown to.
    return QString::fromUtf8(file.read(64 * 1024));
}

QCoro::Task<LeakCheckResult> LeakCheck::run(VpnConnection *vpn)
{
    LeakCheckResult result;
    result.made = QDateTime::currentDateTime();
    result.connected = vpn->stage() == TunnelStage::connected;
    // Returns before keep, so the last kept result survives an attempt made without a tunnel.
    if (!result.connected)
        co_return result;
    const TunnelSide side = tunnelSide(vpn);
    result.serverAddress = side.server;
    result.tunnelResolvers = side.resolvers;
    result.zone = AppSettings::instance().leakCheckZone();

    // Side by side: each fills in its own part of the result.
    auto service = askService(vpn, &result);
    // A QCoro task starts running when it is created; the awaits below only collect the ends, so
    // their order does not put the questions in sequence.
    auto location = askLocation(&result, side.addresses);
    std::optional<QCoro::Task<>> zone;
    // Without a zone the DNS answer stays notAsked, which overall() accepts for a clean verdict.
    if (!result.zone.isEmpty())
        zone.emplace(askZone(&result, side.addresses));
    co_await std::move(service);
    co_await std::move(location);
    if (zone)
        co_await std::move(*zone);

    debugLog(QStringLiteral("leak check: ") + LeakCheckResult::answerName(result.overall())
             + QStringLiteral(" (probes %1, address %2, DNS %3)")
                   .arg(LeakCheckResult::answerName(result.probes), LeakCheckResult::answerName(result.address),
                        LeakCheckResult::answerName(result.dns)));
    keep(result);
    co_return result;
}
