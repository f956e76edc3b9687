#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// The decoded body of a successful response: a JSON value (for JSON content types), a
// text (for every other content type), or nothing (a JSON body shorter than 2 bytes).
class HttpValue
{
public:
    enum class Kind { Nothing, Json, Text };

    HttpValue() = default;
    static HttpValue fromJson(const QJsonValue &json);
    static HttpValue fromText(const QString &text);

    Kind kind() const { return m_kind; }
    bool isJson() const { return m_kind == Kind::Json; }
    bool isText() const { return m_kind == Kind::Text; }
    bool isNothing() const { return m_kind == Kind::Nothing; }

    QJsonValue json() const { return m_json; }          // Undefined unless isJson()
    QJsonObject object() const { return m_json.toObject(); }
    QString text() const { return m_text; }             // empty unless isText()
    QVariant toVariant() const;

private:
    Kind m_kind = Kind::Nothing;
    QJsonValue m_json = QJsonValue::Undefined;
    QString m_text;
};
