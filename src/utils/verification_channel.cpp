#include "verification_channel.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QtConcurrent>

#include "debug_log.h"
#include "host_channel.h"

QCoro::Task<> VerifyChannel::moveTaskToBack()
{
    const ChannelReply reply = co_await HostChannel::instance()->invoke(channelName, QStringLiteral("moveTaskToBack"));
    // A host without a handler is not the platform's error reply: say so in the log.
    if (reply.kind == ChannelReply::Kind::NotImplemented)
        debugLog(QStringLiteral("moveTaskToBack: ") + reply.message);
}

namespace {

using TextFunction = const char *(*)();

// The program's own copy wins: a library with a name as plain as "test" may well exist
// elsewhere on the system's search path.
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

VerifyChannel::NativeCall VerifyChannel::runDll(const QString &functionName, const QString &libraryName)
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

QCoro::Task<VerifyChannel::NativeCall> VerifyChannel::testip(QString libraryName)
{
    // The worker gets its own copies of the names; it shares nothing with the UI thread.
    QFuture<NativeCall> call = QtConcurrent::run(&VerifyChannel::runDll, QStringLiteral("Test"), libraryName);
    NativeCall result = co_await call;
    if (!result.ok)
        debugLog(QStringLiteral("the endpoint probe failed: ") + result.error);
    co_return result;
}
