#include "proc_stats.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <ctime>
#include <unistd.h>

namespace ProcStats {

Memory memory(qint64 pid)
{
    Memory memory;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "VmRSS:")
            memory.rssKib = fields[1].toLongLong();
        else if (fields[0] == "VmHWM:")
            memory.hwmKib = fields[1].toLongLong();
    }
    return memory;
}

namespace {

// The parent of a process, from /proc/<pid>/stat (field 4), or -1.
qint64 parentOf(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

}  // namespace

Memory treeMemory(qint64 pid)
{
    QHash<qint64, qint64> parents;
    for (const QString &other : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs))
        parents.insert(other.toLongLong(), parentOf(other));
    QList<qint64> tree{pid};
    // Each pass adds the children of what is found so far, until nothing new is found.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (!tree.contains(it.key()) && tree.contains(it.value())) {
                tree << it.key();
                grew = true;
            }
        }
    }
    Memory sum{0, 0};
    for (const qint64 id : tree) {
        const Memory one = memory(id);
        sum.rssKib += qMax<qint64>(one.rssKib, 0);
        sum.hwmKib += qMax<qint64>(one.hwmKib, 0);
    }
    return sum;
}

qint64 cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces; the fields after it start past the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

double ownCpuMs()
{
    timespec used{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0)
        return -1;
    return double(used.tv_sec) * 1000 + double(used.tv_nsec) / 1e6;
}

}  // namespace ProcStats
