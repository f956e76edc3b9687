/*
 * Parses one line of JSON from the tunnel service into a ServiceMessage. The "event" field is
 * compared with stage, error and firewall in turn; a line matching none of them is read as a reply
 * and must carry a usable call id. A line that fails a check yields a default-constructed message,
 * whose kind is ignored, so callers can switch on kind alone.
 */
#include "tunnel/service_message.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "tunnel_protocol.h"

using namespace TunnelProtocol;

ServiceMessage ServiceMessage::read(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return {};
    const QJsonObject message = document.object();
    const QString event = message.value(Field::event).toString();
    const ErrorCode errorCode = errorCodeFromName(message.value(Field::errorCode).toString());
    if (event == Event::stage) {
        ServiceMessage stage;
        stage.kind = Kind::stage;
        stage.stage = tunnelStageFromCode(message.value(Field::code).toString());
        // Compared as raw text, so the flag does not depend on how tunnelStageFromCode maps the
        // code.
        stage.denied = message.value(Field::code).toString() == tunnelStageCode(TunnelStage::denied);
        // Refused: not allowed, whether or not the service says so in a code.
        stage.errorCode = stage.denied ? ErrorCode::notAllowed : ErrorCode::failed;
        return stage;
    }
    if (event == Event::error) {
        ServiceMessage error;
        error.kind = Kind::error;
        error.text = message.value(Field::message).toString();
        error.errorCode = errorCode;
        return error;
    }
    if (event == Event::firewall) {
        const QJsonValue allowLocal = message.value(Argument::allowLocalNetwork);
        const QJsonValue block = message.value(Argument::blockWithoutTunnel);
        // A missing or non-boolean switch drops the whole event, since toBool() would quietly turn
        // it into false.
        if (!allowLocal.isBool() || !block.isBool())
            return {};
        ServiceMessage firewall;
        firewall.kind = Kind::firewall;
        firewall.allowLocalNetwork = allowLocal.toBool();
        firewall.blockWithoutTunnel = block.toBool();
        return firewall;
    }
    // An unknown event without an id also ends here: the missing value is not a double.
    const QJsonValue id = message.value(Field::id);
    // Call ids are whole numbers from 1; toInt() would read 0.5 or 1e30 as 0.
    if (!id.isDouble() || id.toInt(0) != id.toDouble() || id.toInt() <= 0)
        return {};
    // A missing or non-boolean "ok" counts as a refusal.
    const bool ok = message.value(Field::ok).toBool();
    // The caller tells success by an empty reason: a refusal always carries one.
    QString reason = ok ? QString() : message.value(Field::error).toString();
    if (!ok && reason.isEmpty())
        reason = QStringLiteral("the tunnel service gave no reason");
    ServiceMessage reply;
    reply.kind = Kind::reply;
    reply.id = id.toInt();
    reply.ok = ok;
    reply.text = reason;
    // A successful reply holds failed as well, the field's default, so check ok before reading
    // errorCode.
    reply.errorCode = ok ? ErrorCode::failed : errorCode;
    if (ok)
        reply.status = message.value(Field::status).toObject();
    return reply;
}
