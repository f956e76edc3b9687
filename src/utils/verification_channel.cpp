#include "verification_channel.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include "base/debug_log.h"
#include "host_channel.h"
#include "platform/native_library.h"

QCoro::Task<> VerifyChannel::moveTaskToBack()
{
    const ChannelReply reply = co_await HostChannel::instance()->invoke(channelName, QStringLiteral("moveTaskToBack"));
    // A host without a handler is not the platform's error reply: say so in the log.
    if (reply.kind == ChannelReply::Kind::NotImplemented)
        debugLog(QStringLiteral("moveTaskToBack: ") + reply.message);
}

VerifyChannel::NativeCall VerifyChannel::runDll(const QString &functionName, const QString &libraryName)
{
    return NativeLibrary::callTextFunction(libraryName, functionName);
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
