#pragma once

#include "agent_channel.h"
#include "qmp_client.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

// A Debian guest of the lab (scripts/vm-image) running under qemu with software
// emulation, its one link the tap device `tap` of the network namespace `netns`. The test
// talks to it through the agent on a virtio-serial port (commands as root or as a user,
// files in), reads its console from a file, and drives the machine itself over QMP. The
// disk is a copy-on-write layer over the image, kept over the guest's life: a reboot, or a
// kill and a second boot, finds what the guest wrote before. Everything goes with the object,
// qemu killed first; qemu also dies with the test's process.
class GuestVm
{
public:
    struct Options {
        QString imageFolder;  // what scripts/vm-image printed
        QString netns;
        QString tap;
        QString mac = QStringLiteral("52:54:00:4c:41:42");
        int memoryMiB = 1536;
        int processors = 2;
        // The machine offers suspend to RAM (S3), which qemu's PIIX4 leaves out by default.
        bool suspendToRam = false;
    };

    explicit GuestVm(Options options);
    ~GuestVm();
    GuestVm(const GuestVm &) = delete;
    GuestVm &operator=(const GuestVm &) = delete;

    // Starts qemu and waits until the guest's agent says READY; an error text, empty on success.
    QString boot(std::chrono::seconds limit);
    // Until systemd in the guest has finished starting the system (its units may have
    // failed: the text says which).
    QString waitForSystem(std::chrono::seconds limit);
    GuestRun run(const QString &script, std::chrono::seconds limit);
    // The script run by bash as `user`, in a login shell of theirs (their groups as of now).
    GuestRun runAs(const QString &user, const QString &script, std::chrono::seconds limit);
    GuestRun write(const QString &guestPath, const QByteArray &bytes, int mode, std::chrono::seconds limit);
    GuestRun copyIn(const QString &localFile, const QString &guestPath, int mode, std::chrono::seconds limit);
    // "systemctl reboot": the guest's whole shutdown, then qemu starts again on the same disk
    // (a new boot id). qemu runs with -no-reboot: a reset, the guest's or QMP's, ends it.
    // `whileDown` runs between the two (a test reads what the shutdown did).
    QString reboot(std::chrono::seconds limit, const std::function<void()> &whileDown = {});
    // "systemctl poweroff", then until qemu has ended.
    QString powerOff(std::chrono::seconds limit);
    // qemu ended at once, as a power cut; a later boot() starts it again on the same disk.
    void kill();
    // "systemctl suspend", then until qemu says the machine is suspended (needs suspendToRam).
    QString suspend(std::chrono::seconds limit);
    // The machine woken as a key press would (QMP's system_wakeup), until qemu says it runs.
    QString wake(std::chrono::seconds limit);
    // qemu's run state ("running", "suspended", …), or the error text.
    QString machineStatus(std::chrono::seconds limit);

    bool isRunning() const { return m_qemu.state() != QProcess::NotRunning; }
    QByteArray bootId() const { return m_bootId; }
    QmpClient &qmp() { return m_qmp; }
    // The end of what the guest printed on its console (the kernel, systemd), for failures.
    QString consoleTail(qsizetype bytes = 6000) const;

private:
    QStringList qemuArguments() const;
    QString waitForBoot(std::chrono::seconds limit);
    // Until qemu sends `event` (after the first `seen` events) and says the machine is `status`.
    QString waitForEvent(const QString &event, qsizetype seen, const QString &status, QDeadlineTimer deadline);

    Options m_options;
    QTemporaryDir m_folder;
    QString m_overlay;
    AgentChannel m_agent;
    QmpClient m_qmp;
    QProcess m_qemu;
    QByteArray m_bootId;
};
