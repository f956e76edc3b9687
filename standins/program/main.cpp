// velmora-standins: the servers of the local stand-in stack, one sub-command each;
// standins/start runs them. A new stand-in service adds its commands to the list below.
#include "account_commands.h"
#include "geoip_commands.h"
#include "leak_dns_commands.h"
#include "mirrors_commands.h"
#include "standin_command.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>

namespace {

int quitPipe[2];

// Terminating quits the event loop, so the test CA's temporary folder is removed. The
// handler only writes to a pipe, which is safe in a signal handler.
void quitOnTermination(QCoreApplication &application)
{
    if (::pipe(quitPipe) != 0)
        qFatal("velmora-standins: cannot make a pipe");
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    for (int signal : {SIGTERM, SIGINT})
        std::signal(signal, [](int) { (void)!::write(quitPipe[1], "q", 1); });
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    quitOnTermination(application);
    const QList<StandinCommand> commands = mirrorsCommands() + accountCommands() + geoipCommands() + leakDnsCommands();
    return runStandinCommand(commands, application.arguments().mid(1));
}
