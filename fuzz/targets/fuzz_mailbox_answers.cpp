// The mailbox service's answers pass the HTTP pipeline's decoding and then the mailbox
// page's reading. The domain list holds exactly the non-empty texts of the answer's
// array, in order (a domain becomes part of the address the user hands out); the message
// list is the answer's array, or empty.
#include "fuzz_support.h"
#include "http/body_decoding.h"
#include "mailbox_answers.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const BodyDecoding::Decoded decoded = BodyDecoding::decode(Fuzz::bytes(data, size), "application/json");
    if (!decoded.error.isEmpty())
        return 0;  // the pipeline reports a failure; the page shows it
    const QJsonArray array = decoded.value.json().toArray();

    const QStringList domains = MailboxAnswers::domains(decoded.value);
    qsizetype next = 0;
    for (const QJsonValue &entry : array) {
        if (!entry.isString() || entry.toString().isEmpty())
            continue;
        FUZZ_CHECK(next < domains.size() && domains[next] == entry.toString());
        ++next;
    }
    FUZZ_CHECK(next == domains.size());

    const QVariantList messages = MailboxAnswers::messages(decoded.value);
    FUZZ_CHECK(messages.size() == array.size());
    FUZZ_CHECK(QJsonArray::fromVariantList(messages) == array);
    return 0;
}
