/*
 * Converts requests and replies to and from the JSON passed between the command line and the
 * running copy; missing fields read as empty, except a reply's exit code, which is required.
 */
#include "command_request.h"

#include <QJsonArray>

QJsonObject CommandRequest::toJson() const
{
    return {{QStringLiteral("command"), command}, {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
}

CommandRequest CommandRequest::fromJson(const QJsonObject &object)
{
    CommandRequest request;
    request.command = object.value(QStringLiteral("command")).toString();
    for (const QJsonValue &argument : object.value(QStringLiteral("arguments")).toArray())
        request.arguments << argument.toString();
    return request;
}

QJsonObject CommandReply::toJson() const
{
    return {
        {QStringLiteral("exitCode"), exitCode}, {QStringLiteral("message"), message}, {QStringLiteral("data"), data}};
}

CommandReply CommandReply::fromJson(const QJsonObject &object)
{
    const QJsonValue code = object.value(QStringLiteral("exitCode"));
    // JSON numbers are doubles in Qt. Without this test a missing code would read as 0, which is
    // success.
    if (!code.isDouble())
        return {CommandExit::failed, QStringLiteral("the running Velmora VPN gave no answer to the command"), {}};
    return {code.toInt(), object.value(QStringLiteral("message")).toString(),
            object.value(QStringLiteral("data")).toObject()};
}
