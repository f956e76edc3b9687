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
    const QString ownFolder = QCoreApplication::applicationDirPath();
    if (!ownFolder.isEmpty()) {
        paths << QDir(ownFolder).filePath(libraryName);
        // Installed (bin/ and the package's private library folder), it lives beside the program's folder.
        paths << QDir(ownFolder).filePath(QStringLiteral("../lib/velmora-vpn/") + libraryName);
    }
    paths << libraryName;
    return paths;
}

}  // namespace

NativeLibrary::TextCall NativeLibrary::callTextFunction(const QString &libraryName, const QString &functionName)
{
    QStringList failures;
    for (const QString &path : candidatePaths(libraryName)) {
        // Never unloaded: the text it returns, and any work it left running, stay valid.
        QLibrary library(path);
        if (!library.load()) {
            failures << library.errorString();
            continue;
        }
        const auto function = reinterpret_cast<TextFunction>(library.resolve(functionName.toLatin1().constData()));
        if (!function)
            return {false, {}, QStringLiteral("%1 has no function %2").arg(library.fileName(), functionName)};
        const char *text = function();
        if (!text)
            return {false, {}, QStringLiteral("%1 in %2 returned nothing").arg(functionName, library.fileName())};
        return {true, QString::fromUtf8(text), {}};
    }
    return {false, {}, QStringLiteral("cannot load %1: %2").arg(libraryName, failures.join(QStringLiteral("; ")))};
}
