#include "account_answer.h"

#include "http/http_value.h"
#include "messages.h"

const QString AccountAnswer::loginExpiredNotice = QStringLiteral("登陆已过期,请重新登陆账号");

AccountAnswer AccountAnswer::from(const HttpValue &body)
{
    const QJsonObject object = body.object();
    const QJsonValue code = object.value(QStringLiteral("code"));
    // A code that is no whole number (0.5, 1e30) is not one of the service's answers: Qt's
    // toInt() would read it as 0, success.
    if (!body.isJson() || !code.isDouble() || code.toInt(-1) != code.toDouble())
        return {-1, translated(QStringLiteral("account_unreadable_answer")), {}, {}};
    return {code.toInt(), object.value(QStringLiteral("msg")).toString(),
            object.value(QStringLiteral("data")).toObject(), object.value(QStringLiteral("token")).toString()};
}

std::optional<QString> AccountAnswer::userName() const
{
    const QJsonValue name = data.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("userName"));
    if (!name.isString())
        return std::nullopt;
    return name.toString();
}
