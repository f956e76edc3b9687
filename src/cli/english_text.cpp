/*
 * Calls arg only when the text holds "%1", since QString::arg warns when no place is left.
 */
#include "english_text.h"

#include "messages.h"

QString inEnglish(const QString &key, const QString &detail)
{
    const QString text = Messages::catalogue().lookup(QStringLiteral("en_US"), key);
    return text.contains(QStringLiteral("%1")) ? text.arg(detail) : text;
}
