/*
 * Puts the tunnel's name servers into the resolver file and later brings the earlier text back.
 * replace() saves the present contents before overwriting them, reassert() takes a foreign rewrite
 * as the new original and writes the tunnel's text again, and restore() writes the backup back and
 * removes it. The backup's existence is the state that outlasts a run: while it is there, the
 * original is looked for in it. m_replaced lives in memory only and lets restore() notice that the
 * path now leads to another file.
 */
#include "resolv_conf.h"

#include "system_command.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
// The backup, in the service's own folder: written aside and renamed over.
bool saveFile(const QString &path, const QByteArray &bytes)
{
    // Nothing appears under path until commit(), so a short write or a full disk leaves any
    // earlier backup whole.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
}  // namespace

ResolvConf::ResolvConf(QString stateDir, QString resolvConfPath, SafePath::Trust trust)
    : m_path(std::move(resolvConfPath))
    , m_backupPath(QDir(stateDir).filePath(QStringLiteral("resolv.conf.backup")))
    , m_trust(std::move(trust))
{
}

// The file itself is written in place through this descriptor rather than renamed over: in
// a network namespace (`ip netns exec`), and under the unit's ReadWritePaths=, it is a bind
// mount, which cannot be replaced by a rename; a symbolic link (resolvconf's) is written
// through, so it stays a link.
SafePath::Opening ResolvConf::open(SafePath::Access access) const
{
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
    return commandExists(QStringLiteral("resolvectl"))
        && QFile::exists(QStringLiteral("/run/systemd/resolve/io.systemd.Resolve"));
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
    // With a backup present the file itself names the tunnel's servers, so the network's own are
    // taken from the backup. If that cannot be read, the list is empty.
    if (hasBackup())
        return nameservers(backup());
    const SafePath::Opening opening = open(SafePath::Access::read);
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
