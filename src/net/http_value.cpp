/*
 * Wraps a decoded body as JSON or text under a kind tag, and toVariant reads the member that the
 * tag names; Nothing gives an invalid QVariant.
 */
#include "http_value.h"

HttpValue HttpValue::fromJson(const QJsonValue &json)
{
    HttpValue value;
    value.m_kind = Kind::Json;
    value.m_json = json;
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
    case Kind::Json: return m_json.toVariant();
    case Kind::Text: return m_text;
    case Kind::Nothing: break;
    }
    return {};
}
