#include "app_scope_watch.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// The folders from the root down to a user's app.slice, as systemd names them.
QStringList userFolders(uid_t user)
{
    const QString u = QString::number(user);
    return {QStringLiteral("user.slice"), QStringLiteral("user-%1.slice").arg(u),
            QStringLiteral("user@%1.service").arg(u), QStringLiteral("app.slice")};
}

// mountinfo writes a space, tab, newline and backslash of a path as octal escapes.
QString unescapedMountPath(const QByteArray &field)
{
    QByteArray path;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                path += char(value);
                i += 3;
                continue;
            }
        }
        path += field[i];
    }
    return QFile::decodeName(path);
}
}  // namespace

AppScopeWatch::AppScopeWatch(QString root, QObject *parent)
    : QObject(parent)
    , m_root(std::move(root))
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, &AppScopeWatch::changed);
    if (m_root.isEmpty())
        return;
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) {
        qWarning() << "split tunnel: cannot follow the users' apps: no inotify";
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &AppScopeWatch::onEvents);
}

AppScopeWatch::~AppScopeWatch()
{
    m_notifier.reset();
    if (m_inotify >= 0)
        ::close(m_inotify);
}

QString AppScopeWatch::cgroup2Mount(const QByteArray &mountinfo)
{
    QString found;
    for (const QByteArray &line : mountinfo.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 6 || dash + 1 >= fields.size() || fields[dash + 1] != "cgroup2" || fields[3] != "/")
            continue;
        const QString point = unescapedMountPath(fields[4]);
        // Where nft looks is best; otherwise the first whole tree.
        if (point == QLatin1String("/sys/fs/cgroup"))
            return point;
        if (found.isEmpty())
            found = point;
    }
    return found;
}

QString AppScopeWatch::cgroup2Mount()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A read, not readAll(): procfs files tell no size. Bounded, as every input.
    return cgroup2Mount(file.read(4 * 1024 * 1024));
}

void AppScopeWatch::follow(const QSet<uid_t> &users)
{
    QSet<uid_t> next;
    for (const uid_t user : users)
        if (next.size() < maxUsers)
            next.insert(user);
    const bool same = next == m_users;
    m_users = next;
    for (auto it = m_scopes.begin(); it != m_scopes.end();)
        it = m_users.contains(it.key()) ? std::next(it) : m_scopes.erase(it);
    for (auto it = m_appSlices.begin(); it != m_appSlices.end();)
        it = m_users.contains(it.key()) ? std::next(it) : m_appSlices.erase(it);
    for (const uid_t user : std::as_const(m_users))
        rescan(user);
    if (!same)
        m_coalesce.start();
}

void AppScopeWatch::watch(const QString &folder)
{
    if (m_inotify < 0)
        return;
    const int wd = ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(),
                                       IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_ONLYDIR);
    if (wd >= 0)
        m_watched.insert(wd, folder);
}

// Lists a user's app.slice afresh, watching every folder on the way to it (the same folder
// again costs the same watch): a user who logs in later is found by the events above.
void AppScopeWatch::rescan(uid_t user)
{
    QString folder = m_root;
    watch(folder);
    QString relative;
    QList<AppScope> found;
    bool reached = true;
    for (const QString &part : userFolders(user)) {
        folder += u'/' + part;
        relative += (relative.isEmpty() ? QString() : QStringLiteral("/")) + part;
        if (!QFileInfo(folder).isDir()) {
            reached = false;
            break;
        }
        watch(folder);
    }
    if (reached) {
        // A user may make cgroups of their own there, as many as they like: only so many
        // entries are read, whatever they are.
        QDirIterator units(folder, QDir::Dirs | QDir::NoDotAndDotDot);
        for (int read = 0; units.hasNext() && read < maxEntriesRead && found.size() < maxScopesPerUser; ++read) {
            const QString unit = units.nextFileInfo().fileName();
            if (const std::optional<AppScopeName> name = AppScopeName::parse(unit))
                found << AppScope{relative + u'/' + unit, int(userFolders(user).size()) + 1, *name};
        }
        // The directory's order is the kernel's: sorted, a listing compares equal to the last.
        std::sort(found.begin(), found.end(), [](const AppScope &a, const AppScope &b) { return a.path < b.path; });
    }
    const QString slice = reached ? relative : QString();
    if (m_scopes.value(user) != found || m_appSlices.value(user) != slice) {
        m_scopes.insert(user, found);
        m_appSlices.insert(user, slice);
        m_coalesce.start();
    }
}

void AppScopeWatch::onEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        any = true;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF))
                m_watched.remove(event->wd);
            at += sizeof(inotify_event) + event->len;
        }
    }
    if (!any)
        return;
    // Which user a change belongs to would need the path: a listing of each is cheap enough.
    for (const uid_t user : std::as_const(m_users))
        rescan(user);
}
