#include "base/debug_log.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <cstdio>

namespace {
QMutex logMutex;
bool echoToStandardError = true;  // guarded by logMutex
constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions othersAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

void appendToFile(const QByteArray &bytes)
{
    const QString path = DebugLog::filePath();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.size() + bytes.size() > DebugLog::maxFileBytes) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));  // keeps the owner-only mode
    }
    // Owner-only: the log holds server addresses and the tunnel service's error texts. A
    // file an older version made readable for all is closed to others on the next line.
    if (!file.open(QIODevice::Append, privateFile))
        return;
    if (file.permissions() & othersAccess)
        file.setPermissions(privateFile);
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
    if (echoToStandardError) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    appendToFile(bytes);
}

void DebugLog::setEchoToStandardError(bool echo)
{
    QMutexLocker lock(&logMutex);
    echoToStandardError = echo;
}
