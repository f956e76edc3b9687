#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What the tunnel service reports about a connected tunnel when asked for its status:
// how long it has been up, the bytes received and sent over all peers, and the age of the
// newest handshake (none before the first). Read from the service's "status" object;
// a value that is missing, negative or not a whole number leaves the figures unknown.
struct TunnelFigures {
    bool known = false;  // the tunnel is connected and the service gave its figures
    qint64 upMs = 0;
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    std::optional<qint64> handshakeAgeSec;
    QString dataPlane;  // what carries the tunnel, in any stage: "kernel WireGuard" or "wireguard-go"

    static TunnelFigures fromStatus(const QJsonObject &status);
};
