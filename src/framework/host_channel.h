#pragma once
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

// The host's named message channels: the program sends a method with arguments on a
// channel and waits for the reply. On the desktop the host is this process; its handlers
// are registered at start-up (and by tests).
struct ChannelReply {
    enum class Kind { Ok, Error, NotImplemented };
    Kind kind = Kind::Ok;
    QVariant value;
    QString message;

    static ChannelReply ok(QVariant value = {}) { return {Kind::Ok, std::move(value), {}}; }
    static ChannelReply error(QString message) { return {Kind::Error, {}, std::move(message)}; }
};

class HostChannel : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<QCoro::Task<ChannelReply>(const QString &method, const QVariant &arguments)>;

    explicit HostChannel(QObject *parent = nullptr);
    static HostChannel *instance();

    void setHandler(const QString &channel, Handler handler);
    // A channel without a handler answers NotImplemented.
    QCoro::Task<ChannelReply> invoke(const QString &channel, const QString &method, const QVariant &arguments = {});

private:
    QHash<QString, Handler> m_handlers;
};
