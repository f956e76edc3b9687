/*
 * Turns the mailbox service's JSON into lists; toArray() gives an empty array for any other kind
 * of value, so neither function needs its own check.
 */
#include "mailbox_answers.h"

#include "http/http_value.h"

#include <QJsonArray>

namespace MailboxAnswers {

QStringList domains(const HttpValue &body)
{
    QStringList list;
    for (const QJsonValue &domain : body.json().toArray())
        if (domain.isString() && !domain.toString().isEmpty())
            list << domain.toString();
    return list;
}

QVariantList messages(const HttpValue &body)
{
    return body.json().toArray().toVariantList();
}

}  // namespace MailboxAnswers
