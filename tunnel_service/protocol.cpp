/*
 * Checks a line of JSON from the control channel and turns it into a Request, and builds the lines
 * that go back. Parsing stops at the first failed check and returns its error text together with
 * whatever id is usable by then. Replies carry the id of their request, while events carry an
 * event name and no id. Both end in toLine, and nothing is kept between calls.
 */
#include "protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "tunnel_protocol.h"

using namespace TunnelProtocol;

namespace {
// Compact JSON holds no raw line break, since one inside a string is written as an escape, so the
// added newline marks the end of the message.
QByteArray toLine(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
}  // namespace

RequestParse parseRequestLine(const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {std::nullopt, QJsonValue::Null, QStringLiteral("invalid JSON: %1").arg(parseError.errorString())};
    if (!document.isObject())
        return {std::nullopt, QJsonValue::Null, QStringLiteral("a request must be a JSON object")};
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(Field::id);
    // From here on the id can be echoed: {"id":7} fails at the method with id 7, while {"id":"7"}
    // fails here with a null id.
    if (!id.isDouble())
        return {std::nullopt, QJsonValue::Null, QStringLiteral("a request needs a numeric \"id\"")};
    const QJsonValue method = object.value(Field::method);
    if (!method.isString())
        return {std::nullopt, id, QStringLiteral("a request needs a string \"method\"")};
    // Leaving the arguments out is allowed and yields an empty object; an explicit null is neither
    // undefined nor an object and is refused.
    const QJsonValue arguments = object.value(Field::arguments);
    if (!arguments.isUndefined() && !arguments.isObject())
        return {std::nullopt, id, QStringLiteral("\"arguments\" must be an object")};
    return {Request{id, method.toString(), arguments.toObject()}, id, {}};
}

// The value is written only on success, and an empty string counts as present. A JSON null is
// reported as the wrong type, not as missing.
QString requireString(const QJsonObject &arguments, const QString &name, QString *value)
{
    const QJsonValue v = arguments.value(name);
    if (v.isUndefined())
        return QStringLiteral("missing argument \"%1\"").arg(name);
    if (!v.isString())
        return QStringLiteral("argument \"%1\" must be a string").arg(name);
    *value = v.toString();
    return {};
}

QByteArray okReply(const QJsonValue &id)
{
    return toLine({{Field::id, id}, {Field::ok, true}});
}

QByteArray statusReply(const QJsonValue &id, const QJsonObject &status)
{
    return toLine({{Field::id, id}, {Field::ok, true}, {Field::status, status}});
}

QByteArray errorReply(const QJsonValue &id, const QString &message, ErrorCode code)
{
    // Unlike the replies above, this one has no ok field.
    return toLine({{Field::id, id}, {Field::error, message}, {Field::errorCode, errorCodeName(code)}});
}

QByteArray initializeReply(const QJsonValue &id, int protocolVersion)
{
    return statusReply(id, {{Initialize::protocolVersion, protocolVersion}});
}

QByteArray stageEvent(TunnelStage stage)
{
    return toLine({{Field::event, Event::stage}, {Field::code, tunnelStageCode(stage)}});
}

QByteArray refusalEvent()
{
    return toLine({{Field::event, Event::stage},
                   {Field::code, tunnelStageCode(TunnelStage::denied)},
                   {Field::errorCode, errorCodeName(ErrorCode::notAllowed)}});
}

QByteArray errorEvent(const QString &message, ErrorCode code)
{
    return toLine({{Field::event, Event::error}, {Field::message, message}, {Field::errorCode, errorCodeName(code)}});
}

QByteArray firewallEvent(bool allowLocalNetwork, bool blockWithoutTunnel, bool restored)
{
    QJsonObject event{{Field::event, Event::firewall},
                      {Argument::allowLocalNetwork, allowLocalNetwork},
                      {Argument::blockWithoutTunnel, blockWithoutTunnel}};
    // Left out when false, so a missing field means the table was not put back.
    if (restored)
        event.insert(Field::restored, true);
    return toLine(event);
}
