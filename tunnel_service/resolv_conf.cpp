#include "resolv_conf.h"

#include "system_command.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
// Written in place rather than renamed over: in a network namespace (`ip netns exec`), and
// under the unit's ReadWritePaths=, the file is a bind mount, which cannot be replaced by a
// rename; a symbolic link (resolvconf's) is written through, so it stays a link.
bool writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

bool saveFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
}  // namespace

ResolvConf::ResolvConf(QString stateDir, QString resolvConfPath)
    : m_path(std::move(resolvConfPath))
    , m_backupPath(QDir(stateDir).filePath(QStringLiteral("resolv.conf.backup")))
{
}

bool ResolvConf::resolvedIsRunning()
{
    return commandExists(QStringLiteral("resolvectl"))
        && QFile::exists(QStringLiteral("/run/systemd/resolve/io.systemd.Resolve"));
}

QByteArray ResolvConf::contents(const QList<QHostAddress> &servers, const QStringList &searchDomains)
{
    QByteArray text = "# Written by velmora-tunnel-service while the VPN tunnel is up; the original comes back "
                      "when it goes down.\n";
    for (const QHostAddress &server : servers)
        text += "nameserver "
            + QHostAddress(server.protocol() == QAbstractSocket::IPv4Protocol ? server
                                                                              : QHostAddress(server.toIPv6Address()))
                  .toString()
                  .toLatin1()
            + '\n';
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
    // A backup already there is the machine's own file (a second tunnel, or a crash): keep it.
    if (!hasBackup()) {
        QFile original(m_path);
        QByteArray bytes;
        if (original.open(QIODevice::ReadOnly))
            bytes = original.readAll();
        if (!saveFile(m_backupPath, bytes))
            return QStringLiteral("cannot back up %1 to %2").arg(m_path, m_backupPath);
    }
    if (!writeInPlace(m_path, contents(servers, searchDomains)))
        return QStringLiteral("cannot write %1").arg(m_path);
    return {};
}

QString ResolvConf::reassert(const QList<QHostAddress> &servers, const QStringList &searchDomains)
{
    const QByteArray ours = contents(servers, searchDomains);
    QFile file(m_path);
    const QByteArray now = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    if (now == ours)
        return {};
    if (!saveFile(m_backupPath, now))
        return QStringLiteral("cannot back up the rewritten %1 to %2").arg(m_path, m_backupPath);
    if (!writeInPlace(m_path, ours))
        return QStringLiteral("cannot write %1").arg(m_path);
    return QStringLiteral("%1 was rewritten: kept as the original, the tunnel's DNS put back").arg(m_path);
}

QString ResolvConf::restore()
{
    if (!hasBackup())
        return {};
    QFile backup(m_backupPath);
    if (!backup.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(m_backupPath);
    const QByteArray bytes = backup.readAll();
    backup.close();
    if (!writeInPlace(m_path, bytes))
        return QStringLiteral("could not restore %1 from %2").arg(m_path, m_backupPath);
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
    QFile file(hasBackup() ? m_backupPath : m_path);
    return file.open(QIODevice::ReadOnly) ? nameservers(file.readAll()) : QList<QHostAddress>();
}
