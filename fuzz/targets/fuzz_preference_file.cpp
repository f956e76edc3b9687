// The preference store's file is on disk, where other programs of the user (or a damaged
// disk) may change it. Input: a mode byte, then the file. Whatever the file, a reading
// holds only texts and lists of texts, no credential taken from the clear part, and
// writes back to a file that reads the same; credentials never reach the clear part.
// Mode bit 0: a keystore key is there; bit 1: the harness first seals each text of
// "sealed" with that key, so the fuzzer controls what is inside a sealed value.
#include "crypto/credential_sealer.h"
#include "fuzz_support.h"
#include "storage/preference_file.h"
#include "storage/preference_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QByteArray sealKey = QByteArray("0123456789abcdef0123456789ABCDEF");

// Seals the text of each "sealed" member as its plain bytes.
QByteArray sealedByHarness(const QByteArray &file)
{
    QJsonObject root = QJsonDocument::fromJson(file).object();
    QJsonObject sealed = root.value(QStringLiteral("sealed")).toObject();
    for (auto it = sealed.begin(); it != sealed.end(); ++it)
        if (it.value().isString())
            it.value() = QString::fromLatin1(
                CredentialSealer::seal(sealKey, it.key(), it.value().toString().toUtf8()).value_or("").toBase64());
    root.insert(QStringLiteral("sealed"), sealed);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool isStoredValue(const QJsonValue &value)
{
    if (value.isString())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue &item : value.toArray())
        if (!item.isString())
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray key = (data[0] & 1) ? sealKey : QByteArray();
    QByteArray file = Fuzz::bytes(data + 1, size - 1);
    if (data[0] & 2)
        file = sealedByHarness(file);

    const PreferenceFile::Reading reading = PreferenceFile::read(file, key);
    FUZZ_CHECK(reading.contents.has_value() == reading.problem.isEmpty());
    if (!reading.contents)
        return 0;
    const PreferenceFile::Contents &contents = *reading.contents;
    for (auto it = contents.values.begin(); it != contents.values.end(); ++it) {
        FUZZ_CHECK(isStoredValue(it.value()));
        // A credential comes only out of a sealed value, never from the clear part.
        if (PrefKey::isCredential(it.key()))
            FUZZ_CHECK(!key.isEmpty());
    }
    FUZZ_CHECK(key.isEmpty() || contents.unopenedSealed.isEmpty());

    const QByteArray written = PreferenceFile::write(contents, key);
    const QJsonObject writtenClear
        = QJsonDocument::fromJson(written).object().value(QStringLiteral("values")).toObject();
    for (const QString &name : writtenClear.keys())
        FUZZ_CHECK(!PrefKey::isCredential(name));
    const PreferenceFile::Reading again = PreferenceFile::read(written, key);
    FUZZ_CHECK(again.contents.has_value());
    FUZZ_CHECK(*again.contents == contents);
    return 0;
}
