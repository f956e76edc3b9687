#include "resolv_conf.h"

#include "system_command.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The backup, in the service's own folder: written aside and renamed over.
bool saveFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Why the file the service can write is not the one the system reads, or empty. Under the
// unit's ProtectSystem=strict only the file /etc/resolv.conf was when the service started is
// writable (ReadWritePaths= binds that file, or what its link named then); a file put there
// since (the link replaced by a file, a new file written and renamed over) is on the
// read-only /etc, or the bound one is linked nowhere any more. Written, it would change nothing.
QString staleView(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    struct statvfs mount {};
    if ((::stat(name.constData(), &status) == 0 && status.st_nlink == 0)
        || (::statvfs(name.constData(), &mount) == 0 && (mount.f_flag & ST_RDONLY)))
        return QStringLiteral("the service sees %1 only as it was when the service started, and it was replaced "
                              "since (restart velmora-tunnel-service)")
            .arg(path);
    return {};
}
}  // namespace

ResolvConf::ResolvConf(QString stateDir, QString resolvConfPath, SafePath::Trust trust, QString resolvedServersPath)
    : m_path(std::move(resolvConfPath))
    , m_backupPath(QDir(stateDir).filePath(QStringLiteral("resolv.conf.backup")))
    , m_trust(std::move(trust))
    , m_resolvedServersPath(std::move(resolvedServersPath))
{
}

// The file itself is written in place through this descriptor rather than renamed over: in
// a network namespace (`ip netns exec`), and under the unit's ReadWritePaths=, it is a bind
// mount, which cannot be replaced by a rename; a symbolic link (resolvconf's) is written
// through, so it stays a link.
SafePath::Opening ResolvConf::open(SafePath::Access access) const
{
    if (access == SafePath::Access::readWrite) {
        if (QString stale = staleView(m_path); !stale.isEmpty())
            return {nullptr, stale};
    }
    return SafePath::openExisting(m_path, access, m_trust);
}

// The backup's bytes; empty when it cannot be read (a link or a FIFO planted there is not).
QByteArray ResolvConf::backup() const
{
    const SafePath::Opening opening = SafePath::openOwn(m_backupPath);
    QByteArray bytes;
    // A read that fails midway counts as no backup text, not as a shorter one.
    if (opening.file && !opening.file->readAll(&bytes))
        bytes.clear();
    return bytes;
}

bool ResolvConf::resolvedIsRunning()
{
    // Its socket file stays when resolved is stopped (its unit keeps the runtime folder, for
    // the stub file's link): only a listener there means it runs. A full backlog is one too.
    if (!commandExists(QStringLiteral("resolvectl")))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    static constexpr char path[] = "/run/systemd/resolve/io.systemd.Resolve";
    std::memcpy(address.sun_path, path, sizeof path);
    const bool listening = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listening;
}

// The same arguments give the same bytes, which reassert() relies on to recognise the tunnel's own
// text.
QByteArray ResolvConf::contents(const QList<QHostAddress> &servers, const QStringList &searchDomains)
{
    QByteArray text = "# Written by velmora-tunnel-service while the VPN tunnel is up; the original comes back "
                      "when it goes down.\n";
    // Rebuilding an IPv6 address from its 16 bytes drops a scope id: fe80::1%eth0 is written as
    // fe80::1.
    for (const QHostAddress &server : servers)
        text += "nameserver "
            + QHostAddress(server.protocol() == QAbstractSocket::IPv4Protocol ? server
                                                                              : QHostAddress(server.toIPv6Address()))
                  .toString()
                  .toLatin1()
            + '\n';
    // One line for all domains, because a later search line would override an earlier one.
    if (!searchDomains.isEmpty())
        text += "search " + searchDomains.join(u' ').toLatin1() + '\n';
    return text;
}

bool ResolvConf::hasBackup() const
{
    return QFile::exists(m_backupPath);
}

QString ResolvConf::replace(const QList<QHostAddress> &servers, const QStringList &searchDomains)
{
    const SafePath::Opening opening = open(SafePath::Access::readWrite);
    if (!opening.file)
        return QStringLiteral("cannot use %1: %2").arg(m_path, opening.problem);
    // A backup already there is the machine's own file (a second tunnel, or a crash): keep it.
    if (!hasBackup()) {
        QByteArray bytes;
        if (!opening.file->readAll(&bytes))
            return QStringLiteral("cannot read %1").arg(m_path);
        // Must succeed before the overwrite below; otherwise the only copy of the original would
        // be lost.
        if (!saveFile(m_backupPath, bytes))
            return QStringLiteral("cannot back up %1 to %2").arg(m_path, m_backupPath);
    }
    if (!opening.file->overwrite(contents(servers, searchDomains)))
        return QStringLiteral("cannot write %1").arg(m_path);
    m_replaced = opening.file->identity();
    return {};
}

// Empty means the file already held the tunnel's text. Any other result is a message for the
// caller, and that includes a successful repair.
QString ResolvConf::reassert(const QList<QHostAddress> &servers, const QStringList &searchDomains)
{
    const SafePath::Opening opening = open(SafePath::Access::readWrite);
    if (!opening.file)
        return QStringLiteral("cannot use %1: %2").arg(m_path, opening.problem);
    const QByteArray ours = contents(servers, searchDomains);
    QByteArray now;
    if (!opening.file->readAll(&now))
        return QStringLiteral("cannot read %1").arg(m_path);
    if (now == ours)
        return {};
    // Unlike replace(), this overwrites an existing backup: what was just found in the file is
    // newer than the saved original.
    if (!saveFile(m_backupPath, now))
        return QStringLiteral("cannot back up the rewritten %1 to %2").arg(m_path, m_backupPath);
    if (!opening.file->overwrite(ours))
        return QStringLiteral("cannot write %1").arg(m_path);
    m_replaced = opening.file->identity();
    return QStringLiteral("%1 was rewritten: kept as the original, the tunnel's DNS put back").arg(m_path);
}

// Empty only when there is no backup; otherwise the text tells of success or failure alike.
QString ResolvConf::restore()
{
    if (!hasBackup())
        return {};
    const SafePath::Opening backupFile = SafePath::openOwn(m_backupPath);
    QByteArray bytes;
    if (!backupFile.file || !backupFile.file->readAll(&bytes))
        return QStringLiteral("cannot read %1 %2").arg(m_backupPath, backupFile.problem);
    const SafePath::Opening opening = open(SafePath::Access::readWrite);
    if (!opening.file)  // kept: the next stop or start tries again
        return QStringLiteral("could not restore %1: %2").arg(m_path, opening.problem);
    // After a restart m_replaced is empty, so the comparison is skipped and the backup is written
    // back.
    const auto replaced = std::exchange(m_replaced, std::nullopt);
    if (replaced && *replaced != opening.file->identity()) {
        // Dropped so that the next replace() backs up the new file instead of keeping this
        // outdated text.
        QFile::remove(m_backupPath);
        return QStringLiteral("%1 is another file than the one replaced: left as it is").arg(m_path);
    }
    if (!opening.file->overwrite(bytes))
        return QStringLiteral("could not restore %1 from %2").arg(m_path, m_backupPath);
    // Removed only after the overwrite succeeded; until then it is the only copy of the original.
    QFile::remove(m_backupPath);
    return QStringLiteral("restored %1").arg(m_path);
}

QList<QHostAddress> ResolvConf::nameservers(const QByteArray &text)
{
    QList<QHostAddress> servers;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2 || words.first() != "nameserver")
            continue;
        const QHostAddress server(QString::fromLatin1(words.at(1)));
        if (!server.isNull())
            servers << server;
    }
    return servers;
}

QList<QHostAddress> ResolvConf::networkServers() const
{
    QList<QHostAddress> servers;
    if (hasBackup()) {
        servers = nameservers(backup());
    } else {
        const SafePath::Opening opening = open(SafePath::Access::read);
        QByteArray text;
        if (opening.file && opening.file->readAll(&text))
            servers = nameservers(text);
    }
    // resolved's stub (127.0.0.53; 127.0.0.54 is its proxy without the cache).
    const bool onlyStub = !servers.isEmpty() && std::all_of(servers.begin(), servers.end(), [](const QHostAddress &s) {
        return s == QHostAddress(QStringLiteral("127.0.0.53")) || s == QHostAddress(QStringLiteral("127.0.0.54"));
    });
    if (onlyStub) {
        if (QList<QHostAddress> upstream = resolvedServers(); !upstream.isEmpty())
            return upstream;
    }
    return servers;
}

// The list resolved writes for programs that bypass its stub, in a folder of its own user's.
QList<QHostAddress> ResolvConf::resolvedServers() const
{
    SafePath::Trust trust = m_trust;
    if (trust.owner == 0) {
        const passwd *resolve = ::getpwnam("systemd-resolve");
        trust.owner = resolve ? resolve->pw_uid : 0;
    }
    const SafePath::Opening opening = SafePath::openExisting(m_resolvedServersPath, SafePath::Access::read, trust);
    QByteArray text;
    return opening.file && opening.file->readAll(&text) ? nameservers(text) : QList<QHostAddress>();
}

QString ResolvConf::currentText() const
{
    const SafePath::Opening opening = open(SafePath::Access::read);
    QByteArray text;
    if (!opening.file)
        return opening.problem;
    // When the limited read fails, whatever did arrive is still shown, cut to 4096 bytes.
    if (!opening.file->readAll(&text, 4096))
        return QString::fromUtf8(text.left(4096));
    return QString::fromUtf8(text);
}
