/*
 * Builds the two outcomes, leaving the other outcome's fields at their defaults, and passes the
 * result to the matching handler.
 */
#include "http/http_result.h"

HttpResult HttpResult::success(const HttpValue &value)
{
    HttpResult result;
    result.m_success = true;
    result.m_value = value;
    return result;
}

HttpResult HttpResult::failure(const QString &message, int code)
{
    HttpResult result;
    result.m_message = message;
    result.m_code = code;
    return result;
}

void HttpResult::handle(const SuccessHandler &onSuccess, const FailureHandler &onFailure) const
{
    if (m_success) {
        // An empty handler is skipped, since calling an empty std::function throws.
        if (onSuccess)
            onSuccess(m_value);
    } else if (onFailure) {
        onFailure(m_message, m_code);
    }
}
