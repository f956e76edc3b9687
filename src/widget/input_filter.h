#pragma once
#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What a text field keeps of what is typed or pasted: every character that matches the
// field's one-character pattern (e.g. "[a-z0-9]"), in order, up to the field's limit.
// "Alice_01" under "[a-z0-9]" keeps "lice01"; a paste past the limit is cut there, and what
// the field held before stays whole.
class InputFilter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // An empty pattern keeps every character; a limit of 0 or less is no limit. A
    // character outside the Basic Multilingual Plane (two UTF-16 units) is kept or cut whole.
    Q_INVOKABLE QString keep(const QString &text, const QString &pattern, int limit = 0);

    // An edit of a field that held `before` and now holds `after`, with the caret at
    // `cursor` (right after what was typed or pasted): what the field keeps, as
    // {"text", "cursor"}. Of the inserted characters only those the pattern accepts and as
    // many as fit under the limit stay; the text that was there is never cut, so a
    // character typed into a full field is refused and the text and caret stay as they were.
    Q_INVOKABLE QVariantMap edited(const QString &before, const QString &after, int cursor, const QString &pattern,
                                   int limit = 0);

private:
    const QRegularExpression &characterPattern(const QString &pattern);

    QHash<QString, QRegularExpression> m_patterns;
};
