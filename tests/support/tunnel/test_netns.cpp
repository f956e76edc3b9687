/*
 * Manages a named network namespace by running the ip tool, with runProgram as the shared way to
 * start a command and collect its output. The constructor records in m_created whether the
 * namespace was made, and the destructor cleans up only then. Commands for the inside go through
 * run, which prefixes them with ip netns exec; link lookups parse what it returns.
 */
#include "test_netns.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSaveFile>

namespace {
QString etcFolder(const QString &netns)
{
    return QStringLiteral("/etc/netns/") + netns;
}
}  // namespace

QString runProgram(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    // A program still running after a minute counts as failed, and the QProcess destructor kills
    // it on return.
    const bool finished = process.waitForFinished(60000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

TestNetns::TestNetns(const QString &prefix)
    : m_name(QStringLiteral("%1-%2").arg(prefix).arg(QCoreApplication::applicationPid()))
{
    runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), m_name}, &m_created);
    // A new namespace starts with its loopback link down, so local connections inside it would
    // fail.
    if (m_created)
        run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
             QStringLiteral("up")});
}

TestNetns::~TestNetns()
{
    if (!m_created)
        return;
    // Processes go first, because a namespace lives on without its name while a process is still
    // in it.
    const QString pids
        = runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("pids"), m_name}).trimmed();
    // Splitting an empty text would give one empty argument, not none.
    if (!pids.isEmpty())
        runProgram(QStringLiteral("kill"), QStringList{QStringLiteral("-9")} + pids.split(u'\n'));
    runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), m_name});
    QDir(etcFolder(m_name)).removeRecursively();  // the namespace's own files, if a test made them
}

bool TestNetns::setResolvConf(const QByteArray &text) const
{
    if (!m_created || !QDir().mkpath(etcFolder(m_name)))
        return false;
    QSaveFile file(etcFolder(m_name) + QStringLiteral("/resolv.conf"));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

QString TestNetns::run(const QStringList &command, bool *ok) const
{
    return runProgram(QStringLiteral("ip"),
                      QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_name} + command, ok);
}

QString TestNetns::linkStartingWith(const QString &prefix) const
{
    return firstLinkStartingWith(run({QStringLiteral("ip"), QStringLiteral("-o"), QStringLiteral("link")}), prefix);
}

QString firstLinkStartingWith(const QString &links, const QString &prefix)
{
    for (const QString &line : links.split(u'\n', Qt::SkipEmptyParts)) {
        // From "5: veth0@if4: <UP>" the second field is " veth0@if4", which is trimmed and cut at
        // the @ to "veth0".
        const QString name = line.section(u':', 1, 1).trimmed().section(u'@', 0, 0);
        if (name.startsWith(prefix))
            return name;
    }
    return {};
}
