#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <memory>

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

    QJsonValue json() const
    {
        return m_json ? *m_json : QJsonValue(QJsonValue::Undefined);
    }  // Undefined unless isJson()
    QJsonObject object() const { return json().toObject(); }
    QString text() const { return m_text; }  // empty unless isText()
    QVariant toVariant() const;

    // For large documents: when the last copy of this value goes, its memory is freed on a
    // worker thread, since freeing megabytes of decoded JSON holds the UI thread for tens
    // of milliseconds. Parts a caller has taken out (object(), json()) are its own to free.
    void releaseOnWorker();

private:
    Kind m_kind = Kind::Nothing;
    std::shared_ptr<const QJsonValue> m_json;  // shared by copies; null unless isJson()
    QString m_text;
};
