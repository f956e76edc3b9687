#include "installed_lab.h"

#include <QFileInfo>
#include <utility>

QString InstalledLab::start()
{
    m_image = prepareLabImage(m_folder.filePath(QStringLiteral("package")));
    if (!m_image.error.isEmpty())
        return m_image.error;
    if (QString error = m_network.start(); !error.isEmpty())
        return error;
    if (QString error = m_provider.start(m_network.peerNamespace(), LabNetwork::providerAddress(),
                                         m_network.clientConfig(), m_network.probePool());
        !error.isEmpty())
        return error;
    m_guest = std::make_unique<GuestVm>(
        GuestVm::Options{.imageFolder = m_image.folder, .netns = m_network.netns(), .tap = m_network.tap()});
    if (QString error = m_guest->boot(bootLimit); !error.isEmpty())
        return error;
    if (QString error = m_guest->waitForSystem(bootLimit); !error.isEmpty())
        return error;

    if (const GuestRun link = root(m_network.guestSetupScript()); !link.succeeded())
        return story(link);
    const QString profile = m_provider.profileFolder();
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
    return root(QStringLiteral("cd /root && DEBIAN_FRONTEND=noninteractive apt install -y ./velmora-vpn_*.deb"));
}

GuestRun InstalledLab::root(const QString &script)
{
    return m_guest->run(script, commandLimit);
}

GuestRun InstalledLab::program(const QString &user, const QString &arguments)
{
    const QString script = QStringLiteral(
                               "export VELMORA_PROFILE=%1/profile.json VELMORA_CA_FILE=%1/ca.pem "
                               "VELMORA_LOCALE=en_US QT_QPA_PLATFORM=offscreen\n"
                               "export XDG_RUNTIME_DIR=$HOME/.runtime\n"
                               "mkdir -p -m 0700 \"$XDG_RUNTIME_DIR\"\n"
                               "exec dbus-run-session -- sh -c 'printf %s lab-keyring | gnome-keyring-daemon "
                               "--unlock --components=secrets --daemonize >/dev/null && exec velmora-vpn \"$@\"' "
                               "session %2\n")
                               .arg(labFolder(), arguments);
    return m_guest->runAs(user, script, commandLimit);
}

GuestRun InstalledLab::startWindowOnce(const QString &user)
{
    return program(user, QStringLiteral("--screenshot /tmp/%1-first.png --after-configuration").arg(user));
}

QString InstalledLab::addMember(const QString &user)
{
    if (const GuestRun added = root(QStringLiteral("useradd --create-home %1 && adduser --quiet %1 velmora").arg(user));
        !added.succeeded())
        return story(added);
    if (const GuestRun window = startWindowOnce(user); !window.succeeded())
        return story(window);
    return {};
}

QString InstalledLab::story(const GuestRun &run) const
{
    return run.error.isEmpty() || !m_guest ? run.describe() : run.describe() + u'\n' + m_guest->consoleTail();
}
