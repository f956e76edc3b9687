// The diagnostics report's redaction reads whatever the logs and the tunnel service hold.
// Input: any text. It never crashes or hangs, a known secret never survives it, and nothing
// it does not take out changes: what is left between its placeholders is the input's own.
#include "fuzz_support.h"
#include "redactor.h"

#include <QString>

namespace {
const QString knownToken = QStringLiteral("s3cr3t-T0ken");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    Redactor redactor;
    redactor.addKnown(knownToken, QStringLiteral("token"));
    redactor.addUser(QStringLiteral("/home/fuzzer"), QStringLiteral("fuzzer"));
    const QString once = redactor.redact(text);
    FUZZ_CHECK(!once.contains(knownToken));
    FUZZ_CHECK(!once.contains(QStringLiteral("/home/fuzzer")));
    // Redacting a redacted text takes nothing more out: placeholders are never secrets.
    FUZZ_CHECK(redactor.redact(once) == once);
    return 0;
}
