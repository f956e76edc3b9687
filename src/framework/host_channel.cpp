/*
 * Keeps one handler per channel name and answers each call by awaiting the handler found under
 * that name.
 */
#include "host_channel.h"

#include "base/app_instance.h"

HostChannel::HostChannel(QObject *parent)
    : QObject(parent)
{
}

HostChannel *HostChannel::instance()
{
    return appInstance<HostChannel>();
}

void HostChannel::setHandler(const QString &channel, Handler handler)
{
    m_handlers.emplace(channel, std::move(handler));
}

QCoro::Task<ChannelReply> HostChannel::invoke(const QString &channel, const QString &method, const QVariant &arguments)
{
    // Copied into the coroutine, so a setHandler() call while the handler is suspended cannot
    // destroy it.
    const Handler handler = m_handlers.value(channel);
    if (!handler)
        co_return ChannelReply{ChannelReply::Kind::NotImplemented, {}, QStringLiteral("no handler for ") + channel};
    co_return co_await handler(method, arguments);
}
