// The remote configuration document comes from mirrors anyone may run. A document the
// program can use writes back (toJson) to one that reads the same; a problem never quotes
// the WireGuard text (it holds the tunnel's private key); what publishing accepts the
// program can use.
#include "fuzz_support.h"
#include "remote_document.h"

namespace {

bool same(const RemoteDocument &a, const RemoteDocument &b)
{
    return a.versionCode == b.versionCode && a.versionName == b.versionName && a.wg == b.wg
        && a.notifications == b.notifications && a.website == b.website;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json = Fuzz::bytes(data, size);
    const RemoteDocument document = RemoteDocument::parse(json);
    if (document.wg && document.wg->size() >= 8)
        FUZZ_CHECK(!document.problem.contains(*document.wg));
    // Members are kept only up to the first bad one: a later member is never set alone.
    FUZZ_CHECK(!document.versionName || document.versionCode);
    FUZZ_CHECK(!document.wg || document.versionName);
    FUZZ_CHECK(!document.notifications || document.wg);
    FUZZ_CHECK(!document.website || document.notifications);
    FUZZ_CHECK(document.usable() == bool(document.website));

    // What is kept writes back to a document that reads the same, bad or not.
    const RemoteDocument again = RemoteDocument::parse(document.toJson());
    FUZZ_CHECK(same(document, again));
    FUZZ_CHECK(again.usable() == document.usable());

    if (publishingProblem(json).isEmpty())
        FUZZ_CHECK(document.usable());
    return 0;
}
