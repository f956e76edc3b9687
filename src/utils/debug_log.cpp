/*
 * Writes each log line to stderr and then appends it to a file in the application data folder,
 * with one older file kept beside it. One mutex covers both outputs and the change of files, so
 * lines from several threads do not mix.
 */
#include "debug_log.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <cstdio>

namespace {
QMutex logMutex;

void appendToFile(const QByteArray &bytes)
{
    const QString path = DebugLog::filePath();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.size() + bytes.size() > DebugLog::maxFileBytes) {
        // QFile::rename() does not overwrite, so the previous ".1" file has to go first.
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    if (file.open(QIODevice::Append))
        file.write(bytes);
}
}  // namespace

QString DebugLog::filePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder + QStringLiteral("/debug.log");
}

void debugLog(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker lock(&logMutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    appendToFile(bytes);
}
