/*
 * Turns the preference store's contents into JSON bytes and back, keeping ordinary values readable
 * and credentials sealed one by one. Reading checks the format number, takes the plain values,
 * then opens each sealed entry with the caller's key. Without a key, sealed entries travel
 * unopened through Contents, so a later write can put them back unchanged. Nothing here touches
 * the disk or keeps state between calls.
 */
#include "storage/preference_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "crypto/credential_sealer.h"
#include "storage/preference_keys.h"

namespace PreferenceFile {
namespace {
// Reading accepts this number alone, so raising it makes every file already written unreadable
// unless read() also learns the old layout.
constexpr int fileFormat = 1;

QByteArray encodeForSealing(const QJsonValue &value)
{
    // The array wrapper lets a bare string be a JSON document and keeps strings and lists
    // distinct: "abc" is sealed as ["abc"], and decodeUnsealed takes the single element out again.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

std::optional<QJsonValue> decodeUnsealed(const QByteArray &plain)
{
    const QJsonDocument document = QJsonDocument::fromJson(plain);
    if (!document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

bool isStoredValue(const QJsonValue &value)
{
    if (value.isString())
        return true;
    if (!value.isArray())
        return false;
    const QJsonArray items = value.toArray();
    return std::all_of(items.begin(), items.end(), [](const QJsonValue &item) { return item.isString(); });
}
}  // namespace

Reading read(const QByteArray &bytes, const QByteArray &sealKey)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject root = document.object();
    // A missing or non-numeric format reads as 0 and is refused too, as is a document whose top
    // level is not an object.
    if (error.error != QJsonParseError::NoError || root.value(u"format").toInt() != fileFormat)
        return {std::nullopt, QStringLiteral("it is not a store file")};
    Contents contents;
    const QJsonObject values = root.value(u"values").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // A credential found here in the clear is skipped, as is a value of an unsupported type;
        // neither reaches Contents.
        if (!PrefKey::isCredential(it.key()) && isStoredValue(it.value()))
            contents.values.insert(it.key(), it.value());
    }
    const QJsonObject sealed = root.value(u"sealed").toObject();
    for (auto it = sealed.begin(); it != sealed.end(); ++it) {
        if (sealKey.isEmpty()) {
            contents.unopenedSealed.insert(it.key(), it.value());
            continue;
        }
        const auto blob = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        const auto plain = blob ? CredentialSealer::unseal(sealKey, it.key(), *blob) : std::nullopt;
        const auto value = plain ? decodeUnsealed(*plain) : std::nullopt;
        // One bad entry refuses the whole file: partial contents, once written back, would lose
        // that entry for good.
        if (!value || !isStoredValue(*value))
            return {std::nullopt, QStringLiteral("its protected values cannot be opened with this user's key")};
        contents.values.insert(it.key(), *value);
    }
    return {contents, {}};
}

QByteArray write(const Contents &contents, const QByteArray &sealKey)
{
    QJsonObject values;
    QJsonObject sealed;
    // These go in first, so a newly sealed value of the same name replaces the old blob.
    for (auto it = contents.unopenedSealed.begin(); it != contents.unopenedSealed.end(); ++it)
        sealed.insert(it.key(), it.value());
    for (auto it = contents.values.begin(); it != contents.values.end(); ++it) {
        if (!PrefKey::isCredential(it.key())) {
            values.insert(it.key(), it.value());
            continue;
        }
        if (sealKey.isEmpty())
            continue;  // kept for this run only, never written in the clear
        if (const auto blob = CredentialSealer::seal(sealKey, it.key(), encodeForSealing(it.value())))
            sealed.insert(it.key(), QString::fromLatin1(blob->toBase64()));
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), fileFormat},
                                     {QStringLiteral("values"), values},
                                     {QStringLiteral("sealed"), sealed}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace PreferenceFile
