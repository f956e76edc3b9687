/*
 * Runs one qemu process on a disk layer of its own and steers it over two sockets: the agent's for
 * work inside the guest, QMP for the machine itself. boot() has to succeed before anything is
 * asked of the guest; it creates the layer once, starts qemu and waits for the monitor, the
 * agent's port and the READY line in turn. reboot() ends in boot() again, and a boot after kill()
 * or powerOff() takes up the same layer. Most failures come back as text, often with the end of
 * the console log.
 */
#include "guest_vm.h"

#include <QFile>
#include <csignal>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {
QDeadlineTimer deadlineIn(std::chrono::seconds limit)
{
    return QDeadlineTimer(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
}

// A string as one word of a bash script.
QString quoted(const QString &text)
{
    // Inside single quotes bash knows no escape, so a quote closes the word, adds \' and opens it
    // again: it's becomes 'it'\''s'.
    QString inside = text;
    return u'\'' + inside.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}
}  // namespace

// Both socket paths lie in m_folder, which is therefore declared before m_agent and m_qmp; members
// are initialised in the order of their declaration.
GuestVm::GuestVm(Options options)
    : m_options(std::move(options))
    , m_agent(m_folder.filePath(QStringLiteral("agent.sock")))
    , m_qmp(m_folder.filePath(QStringLiteral("qmp.sock")))
{
    // With the channels merged, the readAll() calls in waitForBoot() also return what qemu or ip
    // wrote to standard error.
    m_qemu.setProcessChannelMode(QProcess::MergedChannels);
    // qemu goes with the test, also when the test is killed at its time limit.
    m_qemu.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

GuestVm::~GuestVm()
{
    // Runs before the members are destroyed, so qemu has been ended when m_folder removes the disk
    // and the sockets under it.
    kill();
}

// These are the arguments of `ip`, not of qemu: the first ones enter the network namespace and the
// rest is the command to run there. m_overlay must be set by then, as boot() sees to. The socket
// chardevs do not ask for a server, so qemu connects as a client and the test must be listening
// already. The console log is opened for appending and so keeps the output of earlier boots.
QStringList GuestVm::qemuArguments() const
{
    const QString image = m_options.imageFolder;
    QStringList arguments{
        QStringLiteral("netns"),
        QStringLiteral("exec"),
        m_options.netns,
        QStringLiteral("qemu-system-x86_64"),
        QStringLiteral("-name"),
        QStringLiteral("velmora-lab"),
        QStringLiteral("-nodefaults"),
        // A reboot ends qemu, and reboot() starts it again: under software emulation a
        // guest reset in the same qemu boots about three times slower than a fresh start.
        QStringLiteral("-no-reboot"),
        QStringLiteral("-no-user-config"),
        QStringLiteral("-display"),
        QStringLiteral("none"),
        // Software emulation: nested KVM hangs on the machines the suite runs on.
        QStringLiteral("-accel"),
        QStringLiteral("tcg,thread=multi"),
        // Without AVX: qemu 7.2's emulation of its masked loads faults on the lanes masked
        // off, which a processor never reads. Qt's rasteriser starts a row with such a load
        // up to seven pixels before the picture, so the program's window crashed whenever a
        // picture of its own mapping followed an unmapped page (tst_guest_vm checks it).
        QStringLiteral("-cpu"),
        QStringLiteral("max,-avx,-avx2"),
        QStringLiteral("-smp"),
        QString::number(m_options.processors),
        QStringLiteral("-m"),
        QString::number(m_options.memoryMiB),
        QStringLiteral("-kernel"),
        image + QStringLiteral("/vmlinuz"),
        QStringLiteral("-initrd"),
        image + QStringLiteral("/initrd.img"),
        QStringLiteral("-append"),
        QStringLiteral("root=/dev/vda rw console=ttyS0 net.ifnames=0 panic=-1"),
        // The host's cache, flushed when the guest syncs: a kill loses only what it had not.
        QStringLiteral("-drive"),
        QStringLiteral("file=%1,format=qcow2,if=virtio").arg(m_overlay),
        QStringLiteral("-netdev"),
        QStringLiteral("tap,id=lan,ifname=%1,script=no,downscript=no").arg(m_options.tap),
        QStringLiteral("-device"),
        QStringLiteral("virtio-net-pci,netdev=lan,mac=%1").arg(m_options.mac),
        // The guest's entropy from the host's: no boot waits for the random pool.
        QStringLiteral("-device"),
        QStringLiteral("virtio-rng-pci"),
        QStringLiteral("-chardev"),
        QStringLiteral("file,id=console,append=on,path=%1").arg(m_folder.filePath(QStringLiteral("console.log"))),
        QStringLiteral("-serial"),
        QStringLiteral("chardev:console"),
        QStringLiteral("-chardev"),
        QStringLiteral("socket,id=agent,path=%1").arg(m_agent.socketPath()),
        QStringLiteral("-device"),
        QStringLiteral("virtio-serial-pci"),
        QStringLiteral("-device"),
        QStringLiteral("virtserialport,chardev=agent,name=velmora.lab"),
        QStringLiteral("-chardev"),
        QStringLiteral("socket,id=qmp,path=%1").arg(m_qmp.socketPath()),
        QStringLiteral("-mon"),
        QStringLiteral("chardev=qmp,mode=control"),
    };
    // The property says "disable", so 0 is what makes S3 available; suspend() refuses to run
    // without this option.
    if (m_options.suspendToRam)
        arguments << QStringLiteral("-global") << QStringLiteral("PIIX4_PM.disable_s3=0");
    return arguments;
}

QString GuestVm::boot(std::chrono::seconds limit)
{
    if (isRunning())
        return QStringLiteral("the guest runs already");
    if (!m_folder.isValid() || !m_agent.socket().isListening() || !m_qmp.socket().isListening())
        return QStringLiteral("no folder or sockets for qemu in %1").arg(m_folder.path());
    // Done at the first boot alone: a new layer would lose what the guest wrote. m_overlay is set
    // after qemu-img has succeeded, so a failed attempt is made again by the next boot().
    if (m_overlay.isEmpty()) {
        const QString overlay = m_folder.filePath(QStringLiteral("disk.qcow2"));
        QProcess image;
        image.start(QStringLiteral("qemu-img"),
                    {QStringLiteral("create"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("qcow2"),
                     QStringLiteral("-F"), QStringLiteral("raw"), QStringLiteral("-b"),
                     m_options.imageFolder + QStringLiteral("/disk.ext4"), overlay});
        if (!image.waitForFinished(60000) || image.exitCode() != 0)
            return QStringLiteral("qemu-img: ") + QString::fromLocal8Bit(image.readAllStandardError());
        m_overlay = overlay;
    }
    // Reset while no qemu runs, so that lines and connections of the last boot are not mistaken
    // for the new one's.
    m_agent.socket().reset();
    m_qmp.socket().reset();
    // `ip netns exec` replaces itself with qemu, so m_qemu's state, kill() and the death signal
    // set in the constructor all apply to qemu itself.
    m_qemu.start(QStringLiteral("ip"), qemuArguments());
    if (!m_qemu.waitForStarted(10000))
        return QStringLiteral("qemu did not start: ") + m_qemu.errorString();
    return waitForBoot(limit);
}

QString GuestVm::waitForBoot(std::chrono::seconds limit)
{
    // One deadline covers the monitor, the port and the agent together: what an early step uses up
    // is missing for the later ones.
    const QDeadlineTimer deadline = deadlineIn(limit);
    // Handed to both waits for a connection, so they can tell a qemu that has ended from a slow
    // one.
    const auto running = [this] { return isRunning(); };
    // The order matters: negotiate() needs the connection, and QMP takes no other command before
    // its capabilities are negotiated.
    if (!m_qmp.socket().waitForConnection(deadline, running) || !m_qmp.negotiate(deadline))
        return QStringLiteral("qemu's monitor did not answer: ") + QString::fromLocal8Bit(m_qemu.readAll());
    if (!m_agent.socket().waitForConnection(deadline, running))
        return QStringLiteral("qemu did not open the agent's port: ") + QString::fromLocal8Bit(m_qemu.readAll());
    const QByteArray bootId = m_agent.waitForReady(deadline);
    if (bootId.isEmpty())
        return QStringLiteral("the guest's agent did not start within %1 s; the console:\n%2")
            .arg(limit.count())
            .arg(consoleTail());
    // Set on success alone, so after a failed boot the id is still that of the last boot that came
    // up.
    m_bootId = bootId;
    return {};
}

QString GuestVm::waitForSystem(std::chrono::seconds limit)
{
    // The exit code is not looked at, since systemctl returns non-zero for a degraded system and
    // that state is wanted as text. The second command adds the failed units: "degraded" followed
    // by their lines comes back as the error, while "running" gives an empty one.
    const GuestRun state = run(QStringLiteral("systemctl is-system-running --wait; systemctl --failed --no-legend"),
                               limit);
    if (!state.error.isEmpty())
        return state.error;
    const QString text = QString::fromUtf8(state.out).trimmed();
    return text.startsWith(QStringLiteral("running")) ? QString() : QStringLiteral("the guest's system: ") + text;
}

GuestRun GuestVm::run(const QString &script, std::chrono::seconds limit)
{
    return m_agent.run(script.toUtf8(), deadlineIn(limit));
}

GuestRun GuestVm::runAs(const QString &user, const QString &script, std::chrono::seconds limit)
{
    // The user's script in a file of its own, so that nothing it runs reads the script as input.
    const QString wrapped = QStringLiteral("script=$(mktemp /tmp/velmora-lab.XXXXXX)\n"
                                           "printf %s %1 | base64 -d >\"$script\"\n"
                                           "chmod 0644 \"$script\"\n"
                                           "runuser -l %2 -c \"bash $script\"\n"
                                           "code=$?\n"
                                           "rm -f \"$script\"\n"
                                           "exit $code\n")
                                .arg(quoted(QString::fromLatin1(script.toUtf8().toBase64())), quoted(user));
    // placeholder
    return run(wrapped, limit);
}

GuestRun GuestVm::write(const QString &guestPath, const QByteArray &bytes, int mode, std::chrono::seconds limit)
{
    return m_agent.put(guestPath, bytes, mode, deadlineIn(limit));
}

GuestRun GuestVm::copyIn(const QString &localFile, const QString &guestPath, int mode, std::chrono::seconds limit)
{
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        return {.error = QStringLiteral("cannot read %1").arg(localFile)};
    // The file is read whole into memory before the request starts, so the limit covers the
    // transfer alone.
    return write(guestPath, file.readAll(), mode, limit);
}

QString GuestVm::reboot(std::chrono::seconds limit, const std::function<void()> &whileDown)
{
    // Kept now, because boot() overwrites m_bootId.
    const QByteArray before = m_bootId;
    const QDeadlineTimer deadline = deadlineIn(limit);
    // The answer comes before systemd takes the agent down; the guest's whole shutdown
    // runs, then qemu ends (-no-reboot) and starts again on the same disk.
    const GuestRun asked = run(QStringLiteral("systemctl --no-block reboot"), limit);
    if (!asked.succeeded())
        return asked.describe();
    // Waits for what the request left of the limit; the shutdown, whileDown and the new boot share
    // one deadline.
    if (!m_qemu.waitForFinished(int(deadline.remainingTime())))
        return QStringLiteral("the guest did not shut down for the reboot; the console:\n") + consoleTail();
    if (whileDown)
        whileDown();
    // The rest is cut to whole seconds: 599400 ms left gives boot() 599 s. boot() finds m_overlay
    // set and goes on with the same disk.
    if (const QString error = boot(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds(deadline.remainingTime())));
        !error.isEmpty())
        return error;
    return m_bootId != before ? QString() : QStringLiteral("the guest's boot id did not change");
}

QString GuestVm::powerOff(std::chrono::seconds limit)
{
    const GuestRun asked = run(QStringLiteral("systemctl --no-block poweroff"), limit);
    if (!asked.succeeded())
        return asked.describe();
    // The limit counts anew here, apart from the request's: with 300 s the call can take up to 600
    // s.
    if (!m_qemu.waitForFinished(int(std::chrono::milliseconds(limit).count())))
        return QStringLiteral("the guest did not power off; the console:\n") + consoleTail();
    return {};
}

void GuestVm::kill()
{
    if (!isRunning())
        return;
    // SIGKILL leaves the guest no time to sync. The wait after it lets a boot() that follows at
    // once see the process as ended; m_overlay stays set, so the disk is kept.
    m_qemu.kill();
    m_qemu.waitForFinished(10000);
}

QString GuestVm::machineStatus(std::chrono::seconds limit)
{
    QString error;
    const QJsonObject status = m_qmp.execute(QStringLiteral("query-status"), {}, deadlineIn(limit), &error);
    return error.isEmpty() ? status.value(QStringLiteral("status")).toString() : error;
}

// `seen` is the number of events received before the request. With 3 counted, a SUSPEND among
// those three does not end the wait, but one that came fourth does, even if it arrived before this
// call.
QString GuestVm::waitForEvent(const QString &event, qsizetype seen, const QString &status, QDeadlineTimer deadline)
{
    if (!m_qmp.waitForEvent(event, seen, deadline))
        return QStringLiteral("qemu sent no %1; the console:\n%2").arg(event, consoleTail());
    // The query has 10 s of its own, also when the event came just before the deadline. Its error
    // text, if it fails, differs from `status` and so ends up in the message.
    const QString now = machineStatus(10s);
    return now == status ? QString() : QStringLiteral("after %1 the machine is %2, not %3").arg(event, now, status);
}

QString GuestVm::suspend(std::chrono::seconds limit)
{
    if (!m_options.suspendToRam)
        return QStringLiteral("the machine was started without suspend to RAM");
    const QDeadlineTimer deadline = deadlineIn(limit);
    // Counted before the request: the event may arrive while run() still waits for the agent's
    // answer.
    const qsizetype seen = m_qmp.events().size();
    // logind takes the request and answers; the machine goes to sleep a moment later.
    const GuestRun asked = run(QStringLiteral("systemctl suspend"), limit);
    if (!asked.succeeded())
        return asked.describe();
    return waitForEvent(QStringLiteral("SUSPEND"), seen, QStringLiteral("suspended"), deadline);
}

QString GuestVm::wake(std::chrono::seconds limit)
{
    const QDeadlineTimer deadline = deadlineIn(limit);
    const qsizetype seen = m_qmp.events().size();
    QString error;
    // Goes through QMP because a sleeping guest runs no agent that could answer.
    m_qmp.execute(QStringLiteral("system_wakeup"), {}, deadline, &error);
    if (!error.isEmpty())
        return QStringLiteral("system_wakeup: ") + error;
    return waitForEvent(QStringLiteral("WAKEUP"), seen, QStringLiteral("running"), deadline);
}

QString GuestVm::consoleTail(qsizetype bytes) const
{
    QFile console(m_folder.filePath(QStringLiteral("console.log")));
    if (!console.open(QIODevice::ReadOnly))
        return QStringLiteral("(no console output)");
    // A log of 10000 bytes is read from byte 4000 with the default; a shorter one is read from its
    // start.
    if (console.size() > bytes)
        console.seek(console.size() - bytes);
    return QString::fromUtf8(console.readAll());
}
