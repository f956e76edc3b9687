#pragma once

#include "guest_vm.h"
#include "lab_image.h"
#include "lab_network.h"
#include "lab_provider.h"

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

// The lab as the tests of the installed product need it: this build packed, the image, the
// guest's network with the stand-in peer, the provider's mirrors, the guest booted with its
// link up and the package, the profile and the CA copied in (under /root and labFolder).
// install() then installs the package as users do. Everything goes with the object.
class InstalledLab
{
public:
    // Under software emulation on a busy machine.
    static constexpr std::chrono::seconds bootLimit{600};
    static constexpr std::chrono::seconds commandLimit{300};
    // Where the profile and the CA are in the guest.
    static QString labFolder() { return QStringLiteral("/etc/velmora-lab"); }

    InstalledLab() = default;
    InstalledLab(const InstalledLab &) = delete;
    InstalledLab &operator=(const InstalledLab &) = delete;

    // All of the above but the install; an error text, empty on success. `machine` sets the
    // guest's memory, processors and suspend; its image and link are the lab's.
    QString start(GuestVm::Options machine = {});
    // "apt install ./velmora-vpn_*.deb" in /root, the guest's answer.
    GuestRun install();
    // This build packed again under a later `version` and installed over the first with apt.
    GuestRun installNextVersion(const QString &version);

    GuestVm &guest() { return *m_guest; }
    LabNetwork &network() { return m_network; }
    LabProvider &provider() { return m_provider; }
    const LabImage &image() const { return m_image; }

    // A script as root; as `user`, the installed program started as in a desktop session
    // (given the lab's provider, a session bus and an unlocked keyring, where the store
    // seals its secrets).
    GuestRun root(const QString &script);
    GuestRun program(const QString &user, const QString &arguments);
    // A new user in the velmora group whose window has fetched the provider's
    // configuration once, so the command line can connect; an error text, empty on success.
    QString addMember(const QString &user);
    // The window's first start: it fetches the configuration and stores it.
    GuestRun startWindowOnce(const QString &user);
    // The window started as at login (--hidden) and left running, once it follows the tunnel
    // service; an error text, empty then. Offscreen it claims no instance: program() runs
    // beside it, and it follows what that does to the tunnel.
    QString startWindow(const QString &user);

    // A run's whole story for a failure message: its answer, and the console when the
    // guest gave none.
    QString story(const GuestRun &run) const;

private:
    QTemporaryDir m_folder;
    LabImage m_image;
    LabNetwork m_network;
    LabProvider m_provider;
    std::unique_ptr<GuestVm> m_guest;
};
