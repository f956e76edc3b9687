#pragma once
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Where a built program or library tells the dynamic loader to look for the libraries it
// needs (DT_RUNPATH, DT_RPATH), as readelf reads its dynamic section, and which of those
// places depend on the folder it is started from.
namespace LibrarySearchPath {

// Whether the file is an ELF program or shared library, the kinds the loader reads; object
// files and everything else are not.
inline bool isLoadable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(18);
    if (header.size() < 18 || !header.startsWith("\177ELF"))
        return false;
    const int type = header.at(header.at(5) == 2 ? 17 : 16);  // e_type's low byte (big or little endian)
    return type == 2 || type == 3;                            // ET_EXEC, ET_DYN
}

// The file's search path entries that name no fixed place: an empty one (the current folder)
// or a relative one; "$ORIGIN" (the file's own folder) and absolute folders are fixed. Each as
// `RUNPATH "entry"`; a failure of readelf itself as its message.
inline QStringList unfixedEntries(const QString &path)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), QStringLiteral("--wide"), path});
    if (!readelf.waitForFinished(30000) || readelf.exitStatus() != QProcess::NormalExit || readelf.exitCode() != 0)
        return {
            QStringLiteral("readelf failed on %1: %2").arg(path, QString::fromUtf8(readelf.readAllStandardError()))};
    QStringList unfixed;
    // " 0x000000000000001d (RUNPATH)            Library runpath: [::::]"
    for (const QByteArray &line : readelf.readAllStandardOutput().split('\n')) {
        const bool runpath = line.contains("(RUNPATH)");
        if (!runpath && !line.contains("(RPATH)"))
            continue;
        const qsizetype open = line.indexOf('[');
        const QString value = QString::fromUtf8(line.mid(open + 1, line.lastIndexOf(']') - open - 1));
        for (const QString &entry : value.split(u':')) {
            const bool fromOrigin = entry == u"$ORIGIN" || entry == u"${ORIGIN}" || entry.startsWith(u"$ORIGIN/")
                || entry.startsWith(u"${ORIGIN}/");
            if (!entry.startsWith(u'/') && !fromOrigin)
                unfixed << QStringLiteral("%1 \"%2\"").arg(runpath ? "RUNPATH" : "RPATH", entry);
        }
    }
    unfixed.removeDuplicates();  // a padded RUNPATH holds many empty entries
    return unfixed;
}

}  // namespace LibrarySearchPath
