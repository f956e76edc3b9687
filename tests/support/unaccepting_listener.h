#pragma once
#include <QList>
#include <QTcpSocket>
#include <memory>

// A TCP port on 127.0.0.1 that listens but never completes a new connection: its accept
// queue (backlog 0) is filled by connections of its own and nobody accepts, so the kernel
// drops every further SYN and a client stays "connecting" until it gives up.
class UnacceptingListener
{
public:
    UnacceptingListener();
    ~UnacceptingListener();
    UnacceptingListener(const UnacceptingListener &) = delete;
    UnacceptingListener &operator=(const UnacceptingListener &) = delete;

    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
    QList<std::shared_ptr<QTcpSocket>> m_fillers;
};
