#pragma once
#include "http/http_value.h"

#include <QString>
#include <functional>

// The outcome of one request: success with the decoded body, or failure with a message
// and a code (the HTTP status when a response arrived, else -1). Requests never throw.
class HttpResult
{
public:
    using SuccessHandler = std::function<void(const HttpValue &value)>;
    using FailureHandler = std::function<void(const QString &message, int code)>;

    HttpResult() = default;  // a failure without message, until assigned
    static HttpResult success(const HttpValue &value);
    static HttpResult failure(const QString &message, int code);

    bool isSuccess() const { return m_success; }
    const HttpValue &value() const { return m_value; }
    const QString &message() const { return m_message; }
    int code() const { return m_code; }

    // Runs exactly one of the handlers.
    void handle(const SuccessHandler &onSuccess, const FailureHandler &onFailure) const;

private:
    bool m_success = false;
    HttpValue m_value;
    QString m_message;
    int m_code = -1;
};
