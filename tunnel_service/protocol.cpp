#include "protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {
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
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isDouble())
        return {std::nullopt, QJsonValue::Null, QStringLiteral("a request needs a numeric \"id\"")};
    const QJsonValue method = object.value(QStringLiteral("method"));
    if (!method.isString())
        return {std::nullopt, id, QStringLiteral("a request needs a string \"method\"")};
    const QJsonValue arguments = object.value(QStringLiteral("arguments"));
    if (!arguments.isUndefined() && !arguments.isObject())
        return {std::nullopt, id, QStringLiteral("\"arguments\" must be an object")};
    return {Request{id, method.toString(), arguments.toObject()}, id, {}};
}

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
    return toLine({{QStringLiteral("id"), id}, {QStringLiteral("ok"), true}});
}

QByteArray statusReply(const QJsonValue &id, const QJsonObject &status)
{
    return toLine({{QStringLiteral("id"), id}, {QStringLiteral("ok"), true}, {QStringLiteral("status"), status}});
}

QByteArray errorReply(const QJsonValue &id, const QString &message)
{
    return toLine({{QStringLiteral("id"), id}, {QStringLiteral("error"), message}});
}

QByteArray stageEvent(TunnelStage stage)
{
    return toLine(
        {{QStringLiteral("event"), QStringLiteral("stage")}, {QStringLiteral("code"), tunnelStageCode(stage)}});
}

QByteArray errorEvent(const QString &message)
{
    return toLine({{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}});
}
