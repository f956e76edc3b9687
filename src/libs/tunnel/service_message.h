#pragma once

#include "tunnel_protocol.h"
#include "tunnel_stage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// One line the tunnel service sent the program, read: a stage event, an error event, a
// firewall event (the leak-protection switches changed), a reply to the call with `id`, or
// something the program ignores (not JSON, not an object,
// a reply whose id is no whole number). The service's side of the format is in
// tunnel_service/protocol.h.
struct ServiceMessage {
    enum class Kind { ignored, stage, error, firewall, reply };

    Kind kind = Kind::ignored;
    TunnelStage stage = TunnelStage::disconnected;  // for stage
    int id = 0;                                     // for reply
    bool ok = false;                                // for reply: "ok" is true
    QString text;                                   // the error event's message, or the refused reply's reason
    // For an error event, a refused reply and "denied": what kind of failure (the generic
    // one when the line names none or one this program does not know).
    TunnelProtocol::ErrorCode errorCode = TunnelProtocol::ErrorCode::failed;

    bool denied = false;  // for stage: "denied", the service refuses this user
    QJsonObject status;   // for an ok reply to "status": what the service reports

    bool allowLocalNetwork = true;    // for firewall
    bool blockWithoutTunnel = false;  // for firewall

    static ServiceMessage read(const QByteArray &line);
};
