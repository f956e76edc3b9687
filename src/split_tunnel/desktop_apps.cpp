#include "desktop_apps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

#include "desktop_entry.h"

namespace {
const QString suffix = QStringLiteral(".desktop");

// Reads at most what an entry may be, so a huge file costs nothing.
QByteArray readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(DesktopEntry::maxBytes + 1);
}
}  // namespace

QStringList DesktopApps::applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QList<DesktopApp> DesktopApps::scan(const QStringList &folders, const QString &localeName)
{
    QSet<QString> decided;  // ids a folder before already had, shown or hidden
    QList<DesktopApp> apps;
    int read = 0;
    for (const QString &folder : folders) {
        const QDir root(folder);
        // Ids in this folder, sorted so that the same tree always gives the same answer.
        QStringList paths;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (root.relativeFilePath(path).count(u'/') < maxDepth)
                paths << path;
        }
        paths.sort();
        for (const QString &path : std::as_const(paths)) {
            QString id = root.relativeFilePath(path);
            id.chop(suffix.size());
            id.replace(u'/', u'-');
            if (decided.contains(id) || read >= maxFiles)
                continue;
            ++read;
            const std::optional<DesktopEntry> entry = DesktopEntry::parse(readEntry(path), localeName);
            if (!entry)
                continue;  // not an entry at all: a folder further on may still have a good one
            decided.insert(id);
            if (entry->shown())
                apps << DesktopApp{id, entry->name, entry->icon};
        }
    }
    std::sort(apps.begin(), apps.end(), [](const DesktopApp &a, const DesktopApp &b) {
        const int byName = QString::localeAwareCompare(a.name, b.name);
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    return apps;
}

bool DesktopApps::matches(const DesktopApp &app, const QString &query)
{
    const QString wanted = query.trimmed();
    return wanted.isEmpty() || app.name.contains(wanted, Qt::CaseInsensitive)
        || app.id.contains(wanted, Qt::CaseInsensitive);
}
