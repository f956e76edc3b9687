#pragma once
#include <QStringList>
#include <QVariantList>

class HttpValue;

// How the mailbox page reads the mailbox service's answers.
namespace MailboxAnswers {

// "getDomainList": a JSON array of domain texts. Entries that are no text, or an empty
// one, are skipped: a domain becomes part of the address the user hands out.
QStringList domains(const HttpValue &body);

// "getMessages": a JSON array of message summaries, as the page's list model; empty
// unless the body is an array.
QVariantList messages(const HttpValue &body);

}  // namespace MailboxAnswers
