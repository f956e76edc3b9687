#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>

class HttpValue;

// An answer of the account service: {"code": 0 | 401 | other, "msg": text, "data": {…}},
// with the sign-in's "token" at the top level.
struct AccountAnswer {
    static constexpr int success = 0;
    static constexpr int loginExpired = 401;
    // What the user reads when the service answers loginExpired to the account check.
    static const QString loginExpiredNotice;

    int code = -1;
    QString msg;
    QJsonObject data;
    QString token;

    // A body that is not such an object reads as a refusal whose msg says so, so that the
    // user sees why rather than an empty notice.
    static AccountAnswer from(const HttpValue &body);

    // "data" → "userInfo" → "userName", when it is a text.
    std::optional<QString> userName() const;
};
