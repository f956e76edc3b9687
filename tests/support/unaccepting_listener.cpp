/*
 * Opens a loopback listener and uses up its accept queue with its own connections, which it holds
 * until destruction. The first connection that does not complete within 500 ms is taken as proof
 * that the queue is full.
 */
#include "unaccepting_listener.h"

#include <QHostAddress>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

UnacceptingListener::UnacceptingListener()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back after the bind.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_socket, 0) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("UnacceptingListener: cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    // Fill the accept queue: connect until one connection no longer completes.
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto filler = std::make_shared<QTcpSocket>();
        filler->connectToHost(QHostAddress::LocalHost, m_port);
        const bool connected = filler->waitForConnected(500);
        // Stored even when it did not connect, since dropping a filler would close its socket.
        m_fillers << filler;
        if (!connected)
            return;
    }
    qFatal("UnacceptingListener: the accept queue never filled");
}

UnacceptingListener::~UnacceptingListener()
{
    m_fillers.clear();
    if (m_socket >= 0)
        ::close(m_socket);
}
