#include "platform/native_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

using TextFunction = const char *(*)();

// The program's folder, then the package's private library folder, then the system's
// search path.
QStringList candidatePaths(const QString &libraryName)
{
    if (QFileInfo(libraryName).isAbsolute())
        return {libraryName};
    QStringList paths;
    // Before the application object exists, the kernel's link to this program says where it is.
    const QString ownFolder = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    if (!ownFolder.isEmpty()) {
        paths << QDir(ownFolder).filePath(libraryName);
        // Installed (bin/ and the package's private library folder), it lives beside the program's folder.
        paths << QDir(ownFolder).filePath(QStringLiteral("../lib/velmora-vpn/") + libraryName);
    }
    paths << libraryName;
    return paths;
}

}  // namespace

void *NativeLibrary::resolveFunction(const QString &libraryName, const char *functionName, QString *error)
{
    QStringList failures;
    for (const QString &path : candidatePaths(libraryName)) {
        // Never unloaded: what its functions return, and any work they left running, stay valid.
        QLibrary library(path);
        if (!library.load()) {
            failures << library.errorString();
            continue;
        }
        if (QFunctionPointer function = library.resolve(functionName))
            return reinterpret_cast<void *>(function);
        *error = QStringLiteral("%1 has no function %2").arg(library.fileName(), QLatin1String(functionName));
        return nullptr;
    }
    *error = QStringLiteral("cannot load %1: %2").arg(libraryName, failures.join(QStringLiteral("; ")));
    return nullptr;
}

NativeLibrary::TextCall NativeLibrary::callTextFunction(const QString &libraryName, const QString &functionName)
{
    QString error;
    const auto function = reinterpret_cast<TextFunction>(
        resolveFunction(libraryName, functionName.toLatin1().constData(), &error));
    if (!function)
        return {false, {}, error};
    const char *text = function();
    if (!text)
        return {false, {}, QStringLiteral("%1 in %2 returned nothing").arg(functionName, libraryName)};
    return {true, QString::fromUtf8(text), {}};
}
