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

const QRegularExpression &InputFilter::characterPattern(const QString &pattern)
{
    auto found = m_patterns.find(pattern);
    if (found == m_patterns.end())
        found = m_patterns.insert(pattern, QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
    return *found;
}
