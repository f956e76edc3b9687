#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;
struct nlmsghdr;

// A netlink socket listening to multicast groups (rtnetlink's, nf_tables'): what the event
// loop finds on it is handed over message by message, then once more when all is read, so
// a listener never blocks and never waits.
class NetlinkListener : public QObject
{
    Q_OBJECT
public:
    using OnMessage = std::function<void(const nlmsghdr &message)>;
    // lost: messages were dropped since the last read (the kernel's buffer ran full).
    using OnAllRead = std::function<void(bool lost)>;

    // `purpose` completes the error text ("cannot follow <purpose>: …").
    NetlinkListener(int protocol, unsigned groups, const QString &purpose, OnMessage onMessage, OnAllRead onAllRead,
                    QObject *parent = nullptr);
    ~NetlinkListener() override;

    // Empty once listening; otherwise why not.
    QString error() const { return m_error; }
    // Room for a burst larger than the default buffer holds (as far as the system allows).
    void setReceiveBuffer(int bytes);

private:
    void readMessages();

    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
    OnMessage m_onMessage;
    OnAllRead m_onAllRead;
    QString m_error;
};
