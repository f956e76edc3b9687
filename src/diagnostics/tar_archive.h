#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A plain POSIX tar archive (ustar) of a few small files, made in memory: what any
// system's `tar -xf` reads, with nothing to install. Files are private to their owner.
namespace TarArchive {
struct File {
    QString name;  // at most 100 bytes of UTF-8, no folders
    QByteArray content;
};
QByteArray make(const QList<File> &files, const QDateTime &modified);
}  // namespace TarArchive
