#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <deque>

// Connections of users who may not command the tunnel, refused at the descriptor: each is
// sent the one refusal line without waiting (a fresh socket's buffer always takes it) and
// is never read from, so what the client writes stays in the kernel, charged to the
// client, and costs the service no memory. It is closed a moment later (lingerMs), not at
// once: a request the client wrote meanwhile would meet a closed socket, and the client's
// write error could end its connection before it read the refusal (the command line then
// said "no service" instead of "not allowed"). At most maxLingering wait so; a refusal
// past them is closed at once, so that a crowd of strangers holds a bounded number of the
// service's descriptors.
class RefusedConnections : public QObject
{
public:
    explicit RefusedConnections(QByteArray refusal, QObject *parent = nullptr);
    ~RefusedConnections() override;

    // Takes the descriptor: it is closed here, now or after the linger.
    void refuse(int descriptor);

    static constexpr int maxLingering = 64;
    static constexpr int lingerMs = 100;

private:
    void closeExpired();

    struct Lingering {
        int descriptor;
        QDeadlineTimer until;
    };
    QByteArray m_refusal;
    std::deque<Lingering> m_lingering;  // oldest first
    QTimer m_closing;                   // when the oldest is due
};
