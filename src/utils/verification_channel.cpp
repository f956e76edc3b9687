#include "verification_channel.h"

#include "debug_log.h"
#include "host_channel.h"

QCoro::Task<> VerifyChannel::moveTaskToBack()
{
    const ChannelReply reply = co_await HostChannel::instance()->invoke(channelName, QStringLiteral("moveTaskToBack"));
    // A host without a handler is not the platform's error reply: say so in the log.
    if (reply.kind == ChannelReply::Kind::NotImplemented)
        debugLog(QStringLiteral("moveTaskToBack: ") + reply.message);
}
