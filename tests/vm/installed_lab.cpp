/*
 * Builds the whole lab in order and then works in the guest through two routes: root() for plain
 * scripts and program() for the installed program in a user's session. start() has to succeed
 * first, then install(), then addMember(), which needs the installed package for its window.
 * Results pass through story() where a text is wanted, so a request without an answer brings the
 * console along.
 */
#include "installed_lab.h"

#include <QFileInfo>
#include <utility>

QString InstalledLab::start(GuestVm::Options machine)
{
    m_image = prepareLabImage(m_folder.filePath(QStringLiteral("package")));
    if (!m_image.error.isEmpty())
        return m_image.error;
    if (QString error = m_network.start(); !error.isEmpty())
        return error;
    // The network comes first, as the provider runs in its peer namespace and serves its client
    // configuration.
    if (QString error = m_provider.start(m_network.peerNamespace(), LabNetwork::providerAddress(),
                                         m_network.clientConfig(), m_network.probePool());
        !error.isEmpty())
        return error;
    // These three overwrite whatever the caller set; the other options pass through.
    machine.imageFolder = m_image.folder;
    machine.netns = m_network.netns();
    machine.tap = m_network.tap();
    // Until here m_guest is null, so guest(), root() and program() must not be used if start()
    // failed earlier.
    m_guest = std::make_unique<GuestVm>(std::move(machine));
    if (QString error = m_guest->boot(bootLimit); !error.isEmpty())
        return error;
    if (QString error = m_guest->waitForSystem(bootLimit); !error.isEmpty())
        return error;

    if (const GuestRun link = root(m_network.guestSetupScript()); !link.succeeded())
        return story(link);
    const QString profile = m_provider.profileFolder();
    // The package keeps its file name, since install() finds it by the pattern velmora-vpn_*.deb.
    for (const auto &[local, guest] :
         {std::pair{m_image.package, QStringLiteral("/root/") + QFileInfo(m_image.package).fileName()},
          {profile + QStringLiteral("/profile.json"), labFolder() + QStringLiteral("/profile.json")},
          {profile + QStringLiteral("/probe-pool"), labFolder() + QStringLiteral("/probe-pool")},
          {m_provider.caFile(), labFolder() + QStringLiteral("/ca.pem")}}) {
        if (const GuestRun copied = m_guest->copyIn(local, guest, 0644, commandLimit); !copied.succeeded())
            return story(copied);
    }
    return {};
}

GuestRun InstalledLab::install()
{
    // The leading ./ makes apt take the name as a local file and not as a package to look up;
    // noninteractive keeps debconf from waiting for an answer.
    return root(QStringLiteral("cd /root && DEBIAN_FRONTEND=noninteractive apt install -y ./velmora-vpn_*.deb"));
}

GuestRun InstalledLab::installNextVersion(const QString &version)
{
    const LabImage next = packThisBuild(m_folder.filePath(QStringLiteral("next")), version);
    if (!next.error.isEmpty())
        return {.error = next.error};
    // A folder of its own: the first version's file stays where install() finds it.
    const QString guestFile = QStringLiteral("/root/next/") + QFileInfo(next.package).fileName();
    if (const GuestRun copied = m_guest->copyIn(next.package, guestFile, 0644, commandLimit); !copied.succeeded())
        return copied;
    return root(QStringLiteral("cd /root/next && DEBIAN_FRONTEND=noninteractive apt install -y ./velmora-vpn_*.deb"));
}

GuestRun InstalledLab::root(const QString &script)
{
    return m_guest->run(script, commandLimit);
}

namespace {
// The installed program started as in a desktop session: the lab's provider, a session bus
// and an unlocked keyring (where the store seals its secrets); `launch` starts it.
QString sessionScript(const QString &labFolder, const QString &launch, const QString &arguments)
{
    // "session" becomes $0 of the inner shell and the arguments become "$@". They are put in
    // unquoted, so "firewall --block-without-vpn off" reaches the program as three words. The exec
    // inside replaces the shell, so the program's own exit code comes back.
    return QStringLiteral("export VELMORA_PROFILE=%1/profile.json VELMORA_CA_FILE=%1/ca.pem "
                          "VELMORA_LOCALE=en_US QT_QPA_PLATFORM=offscreen\n"
                          "export XDG_RUNTIME_DIR=$HOME/.runtime\n"
                          "mkdir -p -m 0700 \"$XDG_RUNTIME_DIR\"\n"
                          "%2 dbus-run-session -- sh -c 'printf %s lab-keyring | gnome-keyring-daemon "
                          "--unlock --components=secrets --daemonize >/dev/null && exec velmora-vpn \"$@\"' "
                          "session %3")
        .arg(labFolder, launch, arguments);
}
}  // namespace

GuestRun InstalledLab::program(const QString &user, const QString &arguments)
{
    return m_guest->runAs(user, sessionScript(labFolder(), QStringLiteral("exec"), arguments) + u'\n', commandLimit);
}

QString InstalledLab::startWindow(const QString &user)
{
    // In a session of its own, beyond the agent's request; up once it has greeted the service.
    const QString script = sessionScript(labFolder(), QStringLiteral("setsid -f"), QStringLiteral("--hidden"))
        + QStringLiteral(" >\"$HOME/window.log\" 2>&1 </dev/null\n"
                         "for k in $(seq 600); do grep -q '^initialize success' \"$HOME/window.log\" && exit 0; "
                         "sleep 0.2; done\n"
                         "{ ps -o pid,args -u \"$(id -u)\"; tail -n 15 \"$HOME/window.log\"; } >&2\n"
                         "exit 1\n");
    const GuestRun started = m_guest->runAs(user, script, commandLimit);
    // The loop tries 600 times with 0.2 s between, about 120 s and so well within commandLimit: a
    // window that fails to come up is reported with its processes and log, not as a missing
    // answer. The redirection empties window.log first, so a success line from an earlier window
    // does not count.
    return started.succeeded() ? QString() : story(started);
}

GuestRun InstalledLab::startWindowOnce(const QString &user)
{
    return program(user, QStringLiteral("--screenshot /tmp/%1-first.png --after-configuration").arg(user));
}

QString InstalledLab::addMember(const QString &user)
{
    // useradd fails for a name that exists, so a second call with the same user returns an error
    // and starts no window.
    if (const GuestRun added = root(QStringLiteral("useradd --create-home %1 && adduser --quiet %1 velmora").arg(user));
        !added.succeeded())
        return story(added);
    if (const GuestRun window = startWindowOnce(user); !window.succeeded()) {
        // A crash leaves the kernel's line naming the library and address.
        const GuestRun kernel = root(QStringLiteral("dmesg | grep -i segfault | tail -n 3"));
        return story(window) + u'\n' + QString::fromUtf8(kernel.out);
    }
    return {};
}

QString InstalledLab::story(const GuestRun &run) const
{
    // The console is added when the run has an error text and a guest exists; a script that merely
    // exits non-zero is told by its own output.
    return run.error.isEmpty() || !m_guest ? run.describe() : run.describe() + u'\n' + m_guest->consoleTail();
}
