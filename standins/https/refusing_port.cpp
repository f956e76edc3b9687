#include "refusing_port.h"

#include <QTcpServer>

quint16 refusingLoopbackPort()
{
    // The kernel hands out a free port; closing the listener leaves it unanswered. Ports
    // are handed out in turn, so it is not given to the next listener straight away.
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 0))
        qFatal("refusingLoopbackPort: cannot listen on 127.0.0.1");
    const quint16 port = listener.serverPort();
    listener.close();
    return port;
}
