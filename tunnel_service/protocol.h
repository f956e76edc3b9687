#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <sys/types.h>

#include "tunnel_protocol.h"
#include "tunnel_stage.h"

// The service's side of the control channel: reading requests and writing replies and
// events. The lines' shape and every name in them are in tunnel_protocol.h.
struct Request {
    QJsonValue id;
    QString method;
    QJsonObject arguments;
    // Who asks, from the socket's credentials (set by the control server, never read from
    // the line): what is per user (the split tunnel) is that user's.
    std::optional<uid_t> peerUid;
};

struct RequestParse {
    std::optional<Request> request;
    QJsonValue id;  // echoed in the error reply when the request could not be used
    QString error;
};

RequestParse parseRequestLine(const QByteArray &line);

// Reads a required string argument; returns an error text when it is missing or not a string.
QString requireString(const QJsonObject &arguments, const QString &name, QString *value);

QByteArray okReply(const QJsonValue &id);
// An ok reply that carries what was asked for: {"id":N,"ok":true,"status":{...}}.
QByteArray statusReply(const QJsonValue &id, const QJsonObject &status);
// message: the service's words, for the log; code: what the program tells the user by.
QByteArray errorReply(const QJsonValue &id, const QString &message,
                      TunnelProtocol::ErrorCode code = TunnelProtocol::ErrorCode::failed);
// The answer to "initialize": ok, with the service's protocol version.
QByteArray initializeReply(const QJsonValue &id, int protocolVersion = TunnelProtocol::version);
QByteArray stageEvent(TunnelStage stage);
// All a refused connection is told: "denied", and why in the code every error carries.
QByteArray refusalEvent();
QByteArray errorEvent(const QString &message, TunnelProtocol::ErrorCode code = TunnelProtocol::ErrorCode::failed);
// restored: the table had been removed by another program and was put back.
QByteArray firewallEvent(bool allowLocalNetwork, bool blockWithoutTunnel, bool restored = false);
