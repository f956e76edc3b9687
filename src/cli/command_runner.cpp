/*
 * Carries out one command on a VpnConnection and answers with a CommandReply. The entry point
 * opens the preference store, checks argument counts and hands over to a coroutine for the
 * command. Commands that change the tunnel start the change and then wait for the connection's
 * stage, or a failure, to show how it went. Server names from the user are first turned into entry
 * strings, the form in which the connection holds its chosen server. Between commands the runner
 * keeps only the connection pointer, which it does not own; both must outlive a running coroutine.
 */
#include "command_runner.h"

#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QJsonArray>

#include "base/signal_wait.h"
#include "connection_figures.h"
#include "diagnostics_report.h"
#include "english_text.h"
#include "leak_check.h"
#include "leak_protection_settings.h"
#include "own_servers.h"
#include "platform/tunnel_backend.h"
#include "server_entries.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice.h"
#include "verification_channel.h"
#include "vpn_connection.h"

using namespace std::chrono_literals;

namespace {
// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a reason is added. The return after it covers such a value with the general failure code.
int exitCodeFor(TunnelError::Reason reason)
{
    switch (reason) {
    case TunnelError::Reason::notAllowed:
        return CommandExit::notAllowed;
    case TunnelError::Reason::serviceMissing:
    case TunnelError::Reason::connectionLost:
        return CommandExit::noService;
    case TunnelError::Reason::refused:
    case TunnelError::Reason::otherVersion:
        return CommandExit::failed;
    }
    return CommandExit::failed;
}

// Own servers are sorted out first, since the premium limit concerns only the provider's numbers.
// A provider entry without a number counts as free.
QString groupOf(const QString &entry)
{
    if (ServerEntry(entry).isOwn())
        return QStringLiteral("own");
    const std::optional<int> number = ServerEntry(entry).number();
    return number && *number <= ServerEntries::premiumCount ? QStringLiteral("premium") : QStringLiteral("free");
}

// "on" / "off" as a switch; nothing for anything else.
std::optional<bool> switchValue(const QString &text)
{
    if (text == u"on")
        return true;
    if (text == u"off")
        return false;
    // An empty optional lets the caller tell a wrong word from "off". The comparison is
    // case-sensitive, so "On" ends here too.
    return std::nullopt;
}

// Read from the settings at each call, so a reply built after a change, or after a failed one,
// shows what they hold at that moment.
QJsonObject firewallData(const LeakProtectionSettings *settings)
{
    return {{QStringLiteral("allowLan"), settings->allowLocalNetwork()},
            {QStringLiteral("blockWithoutVpn"), settings->blockWithoutTunnel()}};
}
}  // namespace

CommandRunner::CommandRunner(VpnConnection *vpn)
    : m_vpn(vpn)
{
}

// The request is taken by value because the coroutine can suspend: the references to its command
// and arguments further down then point into the coroutine's own copy, not at something the caller
// may have dropped.
QCoro::Task<CommandReply> CommandRunner::run(CommandRequest request)
{
    auto opening = PreferenceStore::instance()->open();  // shares the window's opening
    co_await std::move(opening);
    // Only an empty choice is filled in, so a server already chosen in the window is left alone.
    // This has to follow the opening of the store.
    if (m_vpn->currentNode().isEmpty())
        m_vpn->restoreChosenServer();

    const QStringList &arguments = request.arguments;
    const QString &command = request.command;
    // Argument counts are checked before the command starts, so "disconnect now" is refused
    // without touching the tunnel.
    if ((command == u"status" || command == u"servers" || command == u"disconnect" || command == u"leak-check")
        && !arguments.isEmpty())
        co_return CommandReply{CommandExit::usage, command + QStringLiteral(" takes no arguments"), {}};
    if (command == u"connect" && arguments.size() > 1)
        co_return CommandReply{CommandExit::usage, QStringLiteral("connect takes one server at most"), {}};
    if (command == u"status")
        co_return co_await status();
    if (command == u"servers")
        co_return co_await servers();
    // value(0) gives an empty string when no server was named, which connectTo takes as the server
    // already chosen.
    if (command == u"connect")
        co_return co_await connectTo(arguments.value(0));
    if (command == u"disconnect")
        co_return co_await disconnect();
    if (command == u"firewall")
        co_return co_await firewall(arguments);
    if (command == u"diagnostics") {
        if (arguments.size() != 1)
            co_return CommandReply{CommandExit::usage, QStringLiteral("diagnostics takes the file to write"), {}};
        co_return co_await diagnostics(arguments.first());
    }
    if (command == u"leak-check")
        co_return co_await leakCheck();
    co_return CommandReply{CommandExit::usage, QStringLiteral("unknown command ") + command, {}};
}

QCoro::Task<CommandReply> CommandRunner::status()
{
    const QString entry = m_vpn->currentNode();
    // A first value only: insert replaces it below, with the backend's stage once the service has
    // answered or with noConnection when asking fails.
    QJsonObject data{{QStringLiteral("stage"), tunnelStageCode(m_vpn->stage())}};
    if (!entry.isEmpty())
        data.insert(QStringLiteral("server"),
                    QJsonObject{{QStringLiteral("entry"), entry},
                                {QStringLiteral("label"), m_vpn->labelFor(entry)},
                                {QStringLiteral("group"), groupOf(entry)}});
    try {
        auto asking = m_vpn->backend()->status();
        const TunnelFigures figures = co_await std::move(asking);
        data.insert(QStringLiteral("stage"), tunnelStageCode(m_vpn->backend()->stage()));
        if (!figures.dataPlane.isEmpty())
            data.insert(QStringLiteral("dataPlane"), figures.dataPlane);
        if (figures.known) {
            // Whole seconds, with the rest dropped: an upMs of 59999 is shown as 59.
            QJsonObject shown{{QStringLiteral("connectedSeconds"), figures.upMs / 1000},
                              {QStringLiteral("receivedBytes"), figures.rxBytes},
                              {QStringLiteral("sentBytes"), figures.txBytes}};
            // The key is left out when there is no handshake age, and the text output prints "none
            // yet" for a missing key.
            if (figures.handshakeAgeSec)
                shown.insert(QStringLiteral("lastHandshakeSeconds"), *figures.handshakeAgeSec);
            data.insert(QStringLiteral("figures"), shown);
        }
    } catch (const TunnelError &error) {
        // The server inserted above stays in the data, so the user still sees which one is chosen
        // when the service cannot be asked.
        data.insert(QStringLiteral("stage"), tunnelStageCode(TunnelStage::noConnection));
        co_return CommandReply{exitCodeFor(error.reason()), error.detail(), data};
    }
    co_return CommandReply{CommandExit::ok, {}, data};
}

QCoro::Task<QStringList> CommandRunner::serverEntries()
{
    // A stored list is used as it is, without a probe.
    if (StoredChoice::rankedEntries().isEmpty()) {
        // As the server list does when it opens without a list: ask the probe once.
        auto probing = VerifyChannel::testip();
        const VerifyChannel::NativeCall result = co_await std::move(probing);
        // A failed probe stores nothing, so the list returned below is then empty and callers have
        // to expect that.
        if (result.ok) {
            auto storing = m_vpn->storeServerList(ServerEntries::probeLines(result.text));
            co_await std::move(storing);
        }
    }
    // Read back from the store, not taken from the probe's text, so a fresh list and an older one
    // come out in the same ranked form. The storing must therefore be awaited first.
    co_return StoredChoice::rankedEntries();
}

QCoro::Task<CommandReply> CommandRunner::servers()
{
    auto listing = serverEntries();
    const QStringList entries = co_await std::move(listing);
    const QString current = m_vpn->currentNode();
    QJsonArray provider;
    // The number shown comes from the entry itself; 0 stands for an entry that has none.
    for (const QString &entry : entries)
        provider.append(QJsonObject{{QStringLiteral("number"), ServerEntry(entry).number().value_or(0)},
                                    {QStringLiteral("entry"), entry},
                                    {QStringLiteral("label"), ServerEntry(entry).label()},
                                    {QStringLiteral("group"), groupOf(entry)},
                                    {QStringLiteral("current"), entry == current}});
    QJsonArray own;
    for (const OwnServer &server : m_vpn->ownServers()->servers()) {
        const QString entry = ServerEntry::own(server.id).text();
        own.append(QJsonObject{{QStringLiteral("entry"), entry},
                               {QStringLiteral("name"), server.name},
                               {QStringLiteral("group"), groupOf(entry)},
                               {QStringLiteral("current"), entry == current}});
    }
    const QJsonObject data{{QStringLiteral("servers"), provider}, {QStringLiteral("own"), own}};
    // Own servers alone are enough for success. The data goes along with the failure as well, so
    // scripts find the same two arrays in both cases.
    if (entries.isEmpty() && own.isEmpty())
        co_return CommandReply{CommandExit::noConfiguration,
                               QStringLiteral("no server list: the probe did not find ten servers"), data};
    co_return CommandReply{CommandExit::ok, {}, data};
}

// Tries a position first, then the provider's entries, then the user's own servers, so a
// provider's label wins over an own server of the same name.
QString CommandRunner::resolve(const QString &server, const QStringList &entries) const
{
    bool isNumber = false;
    const int number = server.toInt(&isNumber);
    // Positions count from 1: with ten entries, 1 is entries[0] and 10 is entries[9], while 0 and
    // 11 give nothing. Text that reads as a number goes no further, so an own server named "7" is
    // reached by its "own:" entry.
    if (isNumber)
        return number >= 1 && number <= entries.size() ? entries[number - 1] : QString();
    for (const QString &entry : entries) {
        // The entry itself, its label, or its host and port.
        const ServerEntry listed(entry);
        if (server == entry || server == listed.label() || server == listed.endpoint())
            return entry;
    }
    for (const OwnServer &own : m_vpn->ownServers()->servers()) {
        if (server == own.name || server == ServerEntry::own(own.id).text())
            return ServerEntry::own(own.id).text();
    }
    return {};
}

QCoro::Task<CommandReply> CommandRunner::connectTo(QString server)
{
    auto *store = PreferenceStore::instance();
    QString entry = m_vpn->currentNode();
    if (!server.isEmpty()) {
        // Only a number or a provider's server needs the list; own servers are always known.
        QStringList entries;
        // With an empty list "3" fails the range check and comes back empty, so the list is
        // fetched. An own server's name is found at once, and no probe runs for it.
        if (resolve(server, {}).isEmpty()) {
            auto listing = serverEntries();
            entries = co_await std::move(listing);
        }
        entry = resolve(server, entries);
        if (entry.isEmpty())
            co_return CommandReply{
                CommandExit::usage, QStringLiteral("no server %1 (velmora-vpn servers lists them)").arg(server), {}};
    }
    if (entry.isEmpty())
        co_return CommandReply{CommandExit::noConfiguration,
                               QStringLiteral("no server is chosen: name one (velmora-vpn servers lists them)"),
                               {}};
    // Own servers are let through without a stored provider configuration; only the provider's
    // entries depend on it.
    if (!ServerEntry(entry).isOwn() && store->readText(PrefKey::configKey).isEmpty())
        co_return CommandReply{CommandExit::noConfiguration,
                               QStringLiteral("no configuration from the provider is stored yet: start Velmora VPN "
                                              "once, so that it can fetch it"),
                               {}};

    // Built from the requested entry before anything changes, so success and failure replies name
    // the same server.
    const QJsonObject data{{QStringLiteral("server"),
                            QJsonObject{{QStringLiteral("entry"), entry},
                                        {QStringLiteral("label"), m_vpn->labelFor(entry)},
                                        {QStringLiteral("group"), groupOf(entry)}}}};
    // Has to be read before choose, which can itself take a connected tunnel down.
    const bool wasConnected = m_vpn->stage() == TunnelStage::connected;
    bool movesByItself = false;
    if (entry != m_vpn->currentNode()) {
        // As choosing it on the server list: kept, the configuration follows, and a
        // connected tunnel moves to it (stopped now, started a second later).
        auto choosing = m_vpn->choose(entry);
        movesByItself = co_await std::move(choosing);
        // The old tunnel has to be seen down first, or the wait for connected below could find the
        // old stage and report success at once. The result is not looked at, because that later
        // wait decides. A move can thus wait up to 20 + 45 = 65 seconds.
        if (wasConnected) {
            auto leaving = waitForStage(TunnelStage::disconnected, disconnectLimit);
            co_await std::move(leaving);
        }
    } else if (wasConnected) {
        co_return CommandReply{CommandExit::ok, QStringLiteral("already connected"), data};
    }
    // Toggled only when choose did not report that the connection moves by itself; otherwise the
    // start is already on its way.
    if (!movesByItself)
        m_vpn->toggle();
    auto waiting = waitForStage(TunnelStage::connected, connectLimit);
    if (co_await std::move(waiting))
        co_return CommandReply{CommandExit::ok, QStringLiteral("connected"), data};
    // failureReply leaves the data empty, so the server is added here.
    CommandReply reply = failureReply(QStringLiteral("the tunnel did not come up"));
    reply.data = data;
    co_return reply;
}

QCoro::Task<CommandReply> CommandRunner::disconnect()
{
    if (m_vpn->stage() == TunnelStage::disconnected) {
        // A connect that failed leaves the tunnel wanted at the service, which goes on
        // blocking what would leave outside it: the user asked for it to end, so the service
        // is told, and the command ends once it has answered.
        if (m_vpn->backend()->serviceAvailable()) {
            m_vpn->disconnectByUser();
            co_await m_vpn->stop();
        }
        // Success even though nothing was connected, so a script may ask for a disconnect twice
        // without an error.
        co_return CommandReply{CommandExit::ok, QStringLiteral("not connected"), {}};
    }
    // Asked before the wait, so a missing service is reported at once and not after up to 20
    // seconds.
    if (!m_vpn->backend()->serviceAvailable())
        co_return CommandReply{CommandExit::noService, QStringLiteral("the tunnel service is not running"), {}};
    m_vpn->disconnectByUser();
    auto waiting = waitForStage(TunnelStage::disconnected, disconnectLimit);
    if (co_await std::move(waiting))
        co_return CommandReply{CommandExit::ok, QStringLiteral("disconnected"), {}};
    co_return failureReply(QStringLiteral("the tunnel did not go down"));
}

QCoro::Task<CommandReply> CommandRunner::firewall(QStringList switches)
{
    LeakProtectionSettings *settings = m_vpn->leakProtection();
    // A switch not named keeps what the service enforces now, not this user's stored choice:
    // another member may have changed it since.
    auto reading = settings->readService();
    co_await std::move(reading);
    bool allowLan = settings->allowLocalNetwork();
    bool blockWithoutVpn = settings->blockWithoutTunnel();
    // Switches come as pairs of a name and a value: "--allow-lan on" is two words, and an odd
    // count means that one of them lacks its partner.
    if (switches.size() % 2 != 0)
        co_return CommandReply{CommandExit::usage, QStringLiteral("each switch takes on or off"), {}};
    // The pairs are gathered in the two local values before anything is applied, so a mistake in
    // the second pair leaves the first without effect. When a switch is given twice, the last
    // value counts.
    for (qsizetype i = 0; i < switches.size(); i += 2) {
        const std::optional<bool> value = switchValue(switches[i + 1]);
        if (!value)
            co_return CommandReply{CommandExit::usage, switches[i] + QStringLiteral(" takes on or off"), {}};
        if (switches[i] == u"--allow-lan")
            allowLan = *value;
        else if (switches[i] == u"--block-without-vpn")
            blockWithoutVpn = *value;
        else
            co_return CommandReply{CommandExit::usage, QStringLiteral("unknown switch ") + switches[i], {}};
    }
    // Without switches the command only reports, using the values just read from the service.
    if (switches.isEmpty())
        co_return CommandReply{CommandExit::ok, {}, firewallData(settings)};
    try {
        // Both values go together, so a switch that was not named is sent with the value read
        // above.
        auto choosing = settings->choose(allowLan, blockWithoutVpn);
        co_await std::move(choosing);
    } catch (const TunnelError &error) {
        // Kept all the same: the service is told again when it is next reached.
        co_return CommandReply{exitCodeFor(error.reason()), error.detail(), firewallData(settings)};
    }
    co_return CommandReply{CommandExit::ok, QStringLiteral("firewall set"), firewallData(settings)};
}

QCoro::Task<CommandReply> CommandRunner::diagnostics(QString path)
{
    auto gathering = DiagnosticsReport::gather(m_vpn->backend());
    const DiagnosticsReport report = co_await std::move(gathering);
    const QJsonObject data{{QStringLiteral("file"), path}};
    // writeTo answers with an error text, and an empty one means the file was written. The path is
    // in the data either way.
    if (const QString error = report.writeTo(path); !error.isEmpty())
        co_return CommandReply{CommandExit::failed, QStringLiteral("could not write %1: %2").arg(path, error), data};
    co_return CommandReply{CommandExit::ok, QStringLiteral("diagnostics written to ") + path, data};
}

QCoro::Task<CommandReply> CommandRunner::leakCheck()
{
    if (!m_vpn->backend()->serviceAvailable())
        co_return CommandReply{CommandExit::noService, QStringLiteral("the tunnel service is not running"), {}};
    auto checking = LeakCheck::run(m_vpn);
    const LeakCheckResult result = co_await std::move(checking);
    // The verdict and findings as the window says them, in English, one line each.
    QStringList said;
    for (const LeakCheckResult::Sentence &sentence : result.sentences())
        said << inEnglish(sentence.key, sentence.detail);
    // Only an overall answer of clean gives exit code 0, so a script can go by the code alone; the
    // full findings are in the data.
    const int exitCode = result.overall() == LeakCheckResult::Answer::clean ? CommandExit::ok : CommandExit::failed;
    co_return CommandReply{exitCode, said.join(u'\n'), result.toJson()};
}

QCoro::Task<bool> CommandRunner::waitForStage(TunnelStage stage, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    // The stage is tested before the failure and the deadline, so a stage already reached counts
    // as success even when the time is up.
    while (m_vpn->stage() != stage) {
        if (m_vpn->failure() != ConnectionFailure::none || deadline.hasExpired())
            co_return false;
        // A failure comes with no stage of its own: look again at least every quarter second.
        const auto slice = std::min<std::chrono::milliseconds>(
            250ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        SignalWait changed(m_vpn, &VpnConnection::stageChanged, slice);
        // Ends on the signal or when the slice runs out. Which of the two it was does not matter,
        // as the loop tests everything again.
        co_await changed;
    }
    co_return true;
}

// Meant for right after a wait that returned false: it reads the connection's failure as it is
// now, so a suspension in between could change the reason reported.
CommandReply CommandRunner::failureReply(const QString &what) const
{
    // What the window would show, in English: the reason, with the service's words where it has a place for them.
    const QString said = what + QStringLiteral(": ")
        + inEnglish(catalogueKey(m_vpn->failure()), m_vpn->failureDetail());
    switch (m_vpn->failure()) {
    case ConnectionFailure::notAllowed:
        return {CommandExit::notAllowed, said, {}};
    case ConnectionFailure::serviceMissing:
        return {CommandExit::noService, said, {}};
    case ConnectionFailure::configRefused:
    case ConnectionFailure::noAnswer:
    case ConnectionFailure::firewallFailed:
    case ConnectionFailure::wireguardMissing:
    case ConnectionFailure::dnsFailed:
    case ConnectionFailure::tunnelFailed:
    case ConnectionFailure::otherVersion:
        return {CommandExit::failed, said, {}};
    // No failure was reported, so the wait simply ran out. The message then drops the reason and
    // reads, for example, "the tunnel did not come up in time".
    case ConnectionFailure::none:
        break;
    }
    return {CommandExit::failed, what + QStringLiteral(" in time"), {}};
}
