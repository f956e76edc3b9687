/*
 * Works out which cgroup the firewall's holes can be tied to, by reading /proc and checking the
 * answer against the mounted filesystem. The text parser proposes a path and depth, then
 * thisProcess confirms them from the namespace link, the filesystem type and the pid list. A check
 * that fails fills *why and yields an empty owner, which leaves the rules matching on root alone.
 */
#include "firewall_owner.h"

#include <QFile>
#include <QList>
#include <sys/statfs.h>
#include <unistd.h>

namespace {
// Where nft looks a cgroup path up (it has no option for another place).
const QString cgroupMount = QStringLiteral("/sys/fs/cgroup");
// The inode of the first cgroup namespace (PROC_CGROUP_INIT_INO): the one without a hidden root.
const QByteArray initialCgroupNamespace = QByteArrayLiteral("cgroup:[4026531835]");
constexpr long cgroup2Magic = 0x63677270;  // CGROUP2_SUPER_MAGIC

// What a /proc/self/ns link names ("cgroup:[4026531835]").
QByteArray namespaceOf(const char *link)
{
    char target[64] = {};
    // readlink adds no terminator, so the length bounds the text; a failure gives an empty name,
    // which never equals the initial namespace's.
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

// A file that cannot be opened reads as empty, so callers find no "0::" line or no pid and refuse.
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray();
}
}  // namespace

FirewallOwner FirewallOwnerOf::fromProcCgroup(const QByteArray &text, QString *why)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        const QString path = QString::fromUtf8(line.mid(3));
        if (path == u"/") {
            *why = QStringLiteral("it runs in the root cgroup");
            return {};
        }
        const QString relative = path.mid(1);
        if (!path.startsWith(u'/') || !FirewallRules::isPlainCgroupPath(relative)) {
            *why = QStringLiteral("its cgroup's name is not one nft can be given");
            return {};
        }
        // "/system.slice/x.service" loses its leading slash and has one left, so its level is 2.
        return {relative, int(relative.count(u'/')) + 1};
    }
    *why = QStringLiteral("it is in no cgroup2 hierarchy");
    return {};
}

FirewallOwner FirewallOwnerOf::thisProcess(QString *why)
{
    const FirewallOwner owner = fromProcCgroup(readSmallFile(QStringLiteral("/proc/self/cgroup")), why);
    if (owner.cgroup.isEmpty())
        return {};
    if (namespaceOf("/proc/self/ns/cgroup") != initialCgroupNamespace) {
        *why = QStringLiteral("it runs in a cgroup namespace");
        return {};
    }
    const QString folder = cgroupMount + u'/' + owner.cgroup;
    struct statfs filesystem {};
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    // Whole lines are compared, so pid 12 is not found in 123.
    if (::statfs(QFile::encodeName(folder).constData(), &filesystem) != 0 || filesystem.f_type != cgroup2Magic
        || !readSmallFile(folder + QStringLiteral("/cgroup.procs")).split('\n').contains(pid)) {
        *why = QStringLiteral("cgroup2 is not mounted at %1, where nft looks").arg(cgroupMount);
        return {};
    }
    return owner;
}
