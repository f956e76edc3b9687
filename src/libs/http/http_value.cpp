/*
 * Wraps a decoded body as JSON or text and controls the thread on which large JSON is freed.
 */
#include "http/http_value.h"

#include <QThreadPool>

HttpValue HttpValue::fromJson(const QJsonValue &json)
{
    HttpValue value;
    value.m_kind = Kind::Json;
    value.m_json = std::make_shared<const QJsonValue>(json);
    return value;
}

HttpValue HttpValue::fromText(const QString &text)
{
    HttpValue value;
    value.m_kind = Kind::Text;
    value.m_text = text;
    return value;
}

QVariant HttpValue::toVariant() const
{
    switch (m_kind) {
    case Kind::Json:
        return json().toVariant();
    case Kind::Text:
        return m_text;
    case Kind::Nothing:
        break;
    }
    // An invalid QVariant, whereas an empty text gives a valid one.
    return {};
}

void HttpValue::releaseOnWorker()
{
    // Copies made before this call keep the old holder, so it belongs before the value is handed
    // out.
    if (!m_json)
        return;
    // The new holder shares the same data; the old one lets go of its reference here.
    m_json = std::shared_ptr<const QJsonValue>(new QJsonValue(*m_json), [](const QJsonValue *last) {
        QThreadPool::globalInstance()->start([last] { delete last; });
    });
}
