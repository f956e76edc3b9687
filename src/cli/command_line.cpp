/*
 * Turns the program's arguments into one command, has it carried out and prints the answer. run()
 * first splits off the exclude and include launches, then answers help, version and settings by
 * itself, and gives an import or a command to runCommand(). That asks a running copy first and
 * does the work in this process only when there is none. serve() is the other end: it installs the
 * handler with which the window answers such requests. Both ends exchange CommandRequest and
 * CommandReply as JSON, so a command gives the same kind of reply wherever it ran.
 */
#include "command_line.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "app_engine.h"
#include "app_scope_launch.h"
#include "base/app_settings.h"
#include "base/debug_log.h"
#include "command_output.h"
#include "command_runner.h"
#include "connection_settings.h"
#include "http/http_client.h"
#include "http_client_setup.h"
#include "import_command.h"
#include "leak_protection_settings.h"
#include "platform/single_instance.h"
#include "platform/tunnel_backend.h"
#include "split_tunnel_settings.h"
#include "storage/preference_store.h"
#include "vpn_connection.h"

using namespace std::chrono_literals;

namespace {
const QString json = QStringLiteral("--json");
const QStringList helpFlags = {QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("--help-all")};
const QStringList versionFlags = {QStringLiteral("-v"), QStringLiteral("--version")};
const QString showSettings = QStringLiteral("--show-settings");
const QString importOption = QStringLiteral("--import");

// How long the command line waits for the window to carry a command out: the longest
// command (a connect) and some room.
constexpr int windowAnswerMs = int(std::chrono::milliseconds(CommandRunner::connectLimit + 15s).count());

// A raw string, printed exactly as it stands, line breaks and columns included. The 127 in its
// last line is AppScopeLaunch::notRunnable; the two must stay equal.
const char *helpText = R"(Usage: velmora-vpn [OPTION...] [COMMAND [ARGUMENT...]] [--json]

Without a command, opens the Velmora VPN window (or shows the one already open).

Commands (carried out by the open window when there is one, so that it shows the change):
  status                  the tunnel's stage, the chosen server and the live figures
  servers                 the ten servers with their number and group, and your own servers
  connect [SERVER]        connects, with SERVER when given: its number 1-10, its entry or
                          label as listed, or the name of one of your own servers
  disconnect              disconnects
  firewall [--allow-lan on|off] [--block-without-vpn on|off]
                          shows or sets the leak protection
  diagnostics FILE        writes a report for support to FILE (a tar archive): the log,
                          versions, the tunnel service's view and system facts, with keys,
                          tokens, passwords, codes, e-mail addresses, user names, public
                          IP addresses and home paths taken out
  leak-check              with the tunnel up: whether anything gets around it (the tunnel
                          service's probes, the address websites see, the resolver that
                          carries name lookups); exit code 0 only when nothing leaked
  exclude -- COMMAND...   runs COMMAND outside the tunnel (in a systemd scope of your own)
  include -- COMMAND...   runs COMMAND through the tunnel when only chosen apps use it

Options:
  --json                  prints one JSON object {"exitCode", "message", "data"}
  -h, --help              shows this help
  -v, --version           shows the version and the provider's profile
  --show-settings         shows the services and settings in effect
  --hidden                starts the window in the tray
  --import FILE           adds the WireGuard configuration FILE as one of your own servers
  --page TYPE, --page-argument JSON, --tab N
                          opens a page or tab once the window is up
  --screenshot FILE [--after-configuration]
                          saves the window to a PNG file, then quits
  --<setting> VALUE       overrides a setting for this run (--show-settings lists them)

Exit codes:
  0  done
  1  failed: the tunnel did not come up or go down, or the service refused
  2  usage: an unknown command, server or switch
  3  not allowed: the tunnel service does not serve this user
  4  no service: no tunnel service answers
  5  no configuration: no server list, no server chosen, or no provider configuration stored
  127  exclude, include: COMMAND cannot be run
)";

void print(FILE *stream, const QString &text)
{
    // Converts to the encoding of the user's locale, which is what the terminal expects.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The command, its arguments and --json, from what is left after the setting options;
// nothing when the arguments are not a command.
std::optional<CommandRequest> parseCommand(const QStringList &rest)
{
    // --json is taken out wherever it stands. Whatever else follows the command's name belongs to
    // the command, options too: "firewall --allow-lan on --json" gives the command "firewall", the
    // arguments "--allow-lan" and "on", and json set. The name itself is not checked here; run()
    // does that.
    CommandRequest request;
    bool named = false;
    for (const QString &argument : rest) {
        if (argument == json)
            request.json = true;
        else if (!named && !argument.startsWith(u'-'))
            request.command = argument, named = true;
        else if (named)
            request.arguments << argument;
        else
            return std::nullopt;  // an option before the command that is not ours
    }
    // Nothing was given, or --json alone.
    if (!named)
        return std::nullopt;
    // The window may be the one that writes it, from another folder.
    if (request.command == u"diagnostics" && !request.arguments.isEmpty())
        request.arguments.first() = QFileInfo(request.arguments.first()).absoluteFilePath();
    return request;
}

bool isImportOption(const QString &argument)
{
    // The "=" is part of the test, so a longer option that merely begins with --import does not
    // match.
    return argument == importOption || argument.startsWith(importOption + u'=');
}

// `--import FILE` (or `--import=FILE`) and --json, and nothing else; nothing when the
// arguments are not that.
std::optional<CommandRequest> parseImport(const QStringList &rest)
{
    // The name is set from the start, so an import travels through runCommand() and serve() like
    // any other command.
    CommandRequest request{ImportCommand::name, {}, false};
    // For "--import a.conf --json" the first turn takes the file too and moves i to 1, so the next
    // turn begins at "--json". A second --import, or one with no file after it, falls through to
    // the refusal, because a file is accepted only while the arguments are empty.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == json)
            request.json = true;
        else if (rest[i] == importOption && i + 1 < rest.size() && request.arguments.isEmpty())
            request.arguments << rest[++i];
        else if (rest[i].startsWith(importOption + u'=') && request.arguments.isEmpty())
            request.arguments << rest[i].mid(importOption.size() + 1);
        else
            return std::nullopt;
    }
    // Refuses a lone --json, and "--import=" with an empty name.
    if (request.arguments.size() != 1 || request.arguments.first().isEmpty())
        return std::nullopt;
    // Absolute: the running window, in another folder, may be the one that reads it.
    request.arguments.first() = QFileInfo(request.arguments.first()).absoluteFilePath();
    return request;
}

// Carries the command out in this process, with a connection of its own to the service.
QCoro::Task<CommandReply> carryOutHere(CommandRequest request)
{
    // The store must be open before the settings below are read from it.
    auto opening = PreferenceStore::instance()->open();
    co_await std::move(opening);
    // Declared outside the inner block because the connection there holds a bare pointer to it:
    // the connection goes first, the backend when the function ends.
    std::unique_ptr<TunnelBackend> backend(TunnelBackend::create());
    // The leak check asks the IP-location service, as the window does.
    if (request.command == u"leak-check" && !HttpClient::instance())
        configureHttpClient(QCoreApplication::instance());
    // Outlives the inner block, which fills it.
    CommandReply reply;
    {
        // The block ends the runner and the connection before the store's writes are waited for,
        // so writes they make up to their end are included.
        VpnConnection vpn(backend.get(), nullptr);
        vpn.leakProtection()->readStored();  // the service already has them; firewall sets them itself
        vpn.settings()->load();
        vpn.splitTunnel()->readStored();  // sent with a connect
        vpn.follow();
        auto initializing = vpn.initialize();  // also learns the stage; a missing service is said later
        co_await std::move(initializing);
        CommandRunner runner(&vpn);
        auto running = runner.run(request);
        // The runner may be done while the service still owes a reply. The loop after this line
        // gives it 100 turns of 50 ms, 5 seconds at most, and then goes on regardless.
        reply = co_await std::move(running);
        // A stop or start the command sent and did not wait for must be answered before the
        // process ends, or the service would see a request from nobody.
        for (int waited = 0; backend->awaitingReplies() && waited < 100; ++waited)
            co_await QCoro::sleepFor(50ms);
    }
    // The process ends soon after the reply is returned, so pending writes have to be finished
    // here.
    PreferenceStore::instance()->waitForWrites();
    co_return reply;
}

QCoro::Task<int> runCommand(CommandRequest request)
{
    std::unique_ptr<SingleInstance> instance(SingleInstance::create(nullptr));
    // The answer decides where the command runs. The time limit is longer than the longest
    // command, so a slow connect in the window is not taken for a failure.
    const SingleInstance::Answer answer = instance->ask(request.toJson(), windowAnswerMs);
    CommandReply reply;
    switch (answer.kind) {
    case SingleInstance::Answer::Kind::answered:
        reply = CommandReply::fromJson(answer.reply);
        break;
    // A copy that runs but stays silent may still carry the command out, so it is not tried a
    // second time in this process.
    case SingleInstance::Answer::Kind::failed:
        reply = {CommandExit::failed,
                 QStringLiteral("another copy of Velmora VPN is running but did not answer on ") + instance->address(),
                 {}};
        break;
    case SingleInstance::Answer::Kind::noCopy: {
        // An import needs the store only, not the tunnel service.
        auto carrying = request.command == ImportCommand::name ? ImportCommand::runHere(request.arguments)
                                                               : carryOutHere(request);
        reply = co_await std::move(carrying);
        break;
    }
    }
    // Scripts get the JSON object on standard output whatever the exit code. People get a failure
    // on standard error, so a redirected output holds successful results only.
    if (request.json)
        print(stdout, CommandOutput::forScripts(reply));
    else
        print(reply.exitCode == CommandExit::ok ? stdout : stderr, CommandOutput::forPeople(request, reply));
    co_return reply.exitCode;
}
}  // namespace

bool CommandLine::wanted(const QStringList &arguments)
{
    // Setting options go first, together with their values; otherwise a value could pass for a
    // command's name.
    const QStringList rest = AppSettings::withoutSettingOptions(arguments.mid(1));
    // These options count anywhere on the line, so "connect --help" is a matter for the command
    // line too.
    for (const QString &argument : rest) {
        if (helpFlags.contains(argument) || versionFlags.contains(argument) || argument == showSettings
            || isImportOption(argument))
            return true;
    }
    // The window takes no plain arguments: the first one names a command (maybe a wrong one).
    for (const QString &argument : rest) {
        // The first argument other than --json decides. "status" gives true, and so does a
        // misspelt "statsu", which run() then refuses with a message. "--hidden" gives false and
        // leaves the line to the window.
        if (argument != json)
            return !argument.startsWith(u'-');
    }
    // No arguments are left, or only --json: the window opens.
    return false;
}

QString CommandLine::versionLine()
{
    const AppSettings &settings = AppSettings::instance();
    return QStringLiteral("%1 %2 (%3)")
        .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
             settings.profileName().isEmpty() ? QStringLiteral("no provider profile")
                                              : QStringLiteral("profile ") + settings.profileName());
}

int CommandLine::run(int argc, char *argv[])
{
    // Must exist before QCoreApplication::arguments() is read, and supplies the event handling
    // that the D-Bus calls and coroutines below rely on.
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    // Keeps log lines out of the messages that a user or a script reads on standard error.
    DebugLog::setEchoToStandardError(false);
    // What follows "--" is another program's command line: no option there is ours.
    if (const QStringList all = QCoreApplication::arguments(); AppScopeLaunch::wanted(all)) {
        // Splits the line at the first "--". For velmora-vpn exclude -- ls --help, dashes is 2:
        // ours becomes "exclude", and "ls --help" goes on untouched, so that --help reaches ls.
        const qsizetype dashes = all.indexOf(QStringLiteral("--"));
        // applyArguments() puts the setting options into effect and returns the rest with the
        // program's path still first; mid(1) drops that path.
        const QStringList ours = AppSettings::instance().applyArguments(dashes < 0 ? all : all.mid(0, dashes)).mid(1);
        // Catches "exclude firefox", which has no "--", and "exclude now -- firefox", which has a
        // word too many.
        if (dashes < 0 || ours.size() != 1) {
            print(stderr,
                  QStringLiteral("velmora-vpn: %1 takes the command to run after --, and no other argument: "
                                 "velmora-vpn %1 -- firefox\n")
                      .arg(ours.value(0)));
            return CommandExit::usage;
        }
        // Comes back only after a failure. With nothing after "--" the command is empty, and
        // AppScopeLaunch::run() prints the usage.
        return AppScopeLaunch::run(ours.first(), all.mid(dashes + 1));
    }
    const QStringList rest = AppSettings::instance().applyArguments(QCoreApplication::arguments()).mid(1);
    // Help is looked for first and anywhere on the line, so "disconnect --help" only explains and
    // does not disconnect. Version and settings come next, also before anything is asked of a
    // running copy.
    if (std::any_of(rest.begin(), rest.end(), [](const QString &a) { return helpFlags.contains(a); })) {
        print(stdout, QString::fromUtf8(helpText));
        return CommandExit::ok;
    }
    if (std::any_of(rest.begin(), rest.end(), [](const QString &a) { return versionFlags.contains(a); })) {
        print(stdout, versionLine() + u'\n');
        return CommandExit::ok;
    }
    if (rest.contains(showSettings)) {
        print(stdout, versionLine() + u'\n' + AppSettings::instance().listing());
        return CommandExit::ok;
    }
    // Tested before the commands: "--import a.conf status" is an import with an argument too many,
    // not a status request.
    if (std::any_of(rest.begin(), rest.end(), isImportOption)) {
        const std::optional<CommandRequest> import = parseImport(rest);
        if (!import) {
            print(stderr,
                  QStringLiteral("velmora-vpn: --import takes one WireGuard configuration file, and no "
                                 "other option but --json\n"));
            return CommandExit::usage;
        }
        // Handles events until the coroutine has finished and then returns its exit code, which is
        // why there is no app.exec().
        return QCoro::waitFor(runCommand(*import));
    }
    const std::optional<CommandRequest> request = parseCommand(rest);
    // parseCommand() accepts any word as a name, so unknown ones are stopped here. The test for an
    // empty request must stay first, since the second half reads from it.
    if (!request || !CommandRequest::names.contains(request->command)) {
        print(stderr,
              QStringLiteral("velmora-vpn: not a command: %1 (velmora-vpn --help lists them)\n").arg(rest.join(u' ')));
        return CommandExit::usage;
    }
    // The probe library reads the file of its candidates from the environment.
    if (const QString pool = AppSettings::instance().probePool(); !pool.isEmpty())
        qputenv("VELMORA_PROBE_POOL", pool.toLocal8Bit());
    // The variable set above holds for this process alone; a window that carries the command out
    // goes by its own environment.
    return QCoro::waitFor(runCommand(*request));
}

void CommandLine::serve(SingleInstance *instance, VpnConnection *vpn)
{
    // The handler keeps a bare pointer, so the connection must outlive it. The command is taken by
    // value because the coroutine may be suspended for a long time, when a reference to the
    // caller's object might no longer hold.
    instance->setCommandHandler([vpn](QJsonObject command) -> QCoro::Task<QJsonObject> {
        const CommandRequest request = CommandRequest::fromJson(command);
        debugLog(QStringLiteral("the command line asked: ") + request.command);
        // Imports bypass CommandRunner and go straight to the window's own list of servers, just
        // as runCommand() sends them past carryOutHere() when no copy runs.
        if (request.command == ImportCommand::name) {
            auto importing = ImportCommand::run(vpn->ownServers(), request.arguments);
            const CommandReply reply = co_await std::move(importing);
            co_return reply.toJson();
        }
        // Each request gets a runner of its own, which lives in the coroutine until the reply is
        // ready.
        CommandRunner runner(vpn);
        auto running = runner.run(request);
        const CommandReply reply = co_await std::move(running);
        co_return reply.toJson();
    });
}
