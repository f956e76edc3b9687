#include "input_filter.h"

QString InputFilter::keep(const QString &text, const QString &pattern, int limit)
{
    const QRegularExpression *accepted = pattern.isEmpty() ? nullptr : &characterPattern(pattern);
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, width);
        i += width;
        if (accepted && !accepted->match(character).hasMatch())
            continue;
        if (limit > 0 && kept.size() + width > limit)
            break;
        kept += character;
    }
    return kept;
}

QVariantMap InputFilter::edited(const QString &before, const QString &after, int cursor, const QString &pattern,
                                int limit)
{
    const auto result = [](const QString &text, qsizetype caret) {
        return QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("cursor"), int(caret)}};
    };
    // What follows the caret was there before: the edit ends at the caret.
    const qsizetype tail = after.size() - cursor;
    if (cursor < 0 || tail < 0 || tail > before.size() || !before.endsWith(QStringView(after).mid(cursor))) {
        // Not an insertion (an undo, say): the whole text is filtered, as on a first fill.
        const QString kept = keep(after, pattern, limit);
        return result(kept, keep(after.left(qMax(cursor, 0)), pattern, limit).size());
    }
    // Where the edit starts: the end of what the text before and after have in common.
    const qsizetype headLimit = qMin<qsizetype>(cursor, before.size() - tail);
    qsizetype head = 0;
    while (head < headLimit && before.at(head) == after.at(head))
        ++head;
    if (head > 0 && after.at(head - 1).isHighSurrogate())
        --head;  // a character is kept or cut whole
    const QString inserted = after.mid(head, cursor - head);
    const qsizetype untouched = head + tail;  // what stays of the text before
    QString kept;
    if (limit <= 0)
        kept = keep(inserted, pattern);
    else if (untouched < limit)
        kept = keep(inserted, pattern, int(limit - untouched));
    if (kept == inserted)
        return result(after, cursor);
    return result(before.left(head) + kept + before.right(tail), head + kept.size());
}

const QRegularExpression &InputFilter::characterPattern(const QString &pattern)
{
    auto found = m_patterns.find(pattern);
    if (found == m_patterns.end())
        found = m_patterns.insert(pattern, QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
    return *found;
}
