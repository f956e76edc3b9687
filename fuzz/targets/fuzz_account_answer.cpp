// Answers of the account service pass the HTTP pipeline's decoding and then
// AccountAnswer. An answer reads as the service's verdict only when the body is a JSON
// object whose "code" is a whole number, and then every field is what the body says;
// anything else reads as a refusal with our own text, never as success.
#include "account_answer.h"
#include "fuzz_support.h"
#include "http/body_decoding.h"
#include "messages.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    const BodyDecoding::Decoded decoded = BodyDecoding::decode(body, "application/json;charset=UTF-8");
    if (!decoded.error.isEmpty())
        return 0;  // the pipeline reports a failure; no handler sees the body
    const AccountAnswer answer = AccountAnswer::from(decoded.value);
    const QJsonObject object = decoded.value.object();
    const QJsonValue code = object.value(QStringLiteral("code"));
    const bool readable = decoded.value.json().isObject() && code.isDouble() && code.toDouble() == double(answer.code);
    if (!readable) {
        FUZZ_CHECK(answer.code == -1);
        FUZZ_CHECK(answer.msg == translated(QStringLiteral("account_unreadable_answer")));
        FUZZ_CHECK(answer.data.isEmpty() && answer.token.isEmpty());
        return 0;
    }
    FUZZ_CHECK(answer.msg == object.value(QStringLiteral("msg")).toString());
    FUZZ_CHECK(answer.data == object.value(QStringLiteral("data")).toObject());
    FUZZ_CHECK(answer.token == object.value(QStringLiteral("token")).toString());
    const QJsonValue name = answer.data.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("userName"));
    FUZZ_CHECK(answer.userName().has_value() == name.isString());
    FUZZ_CHECK(!answer.userName() || *answer.userName() == name.toString());
    return 0;
}
