/*
 * Makes and opens the two-line signature text that ties a served document to a sequence number and
 * an expiry. make hashes the document, writes the envelope line and signs it; open goes the other
 * way, verifying the signature over the line before readEnvelope parses it. Every refusal travels
 * back as an Opening with a problem text and no envelope. The sequence is only range-checked here;
 * comparing it with an earlier one is up to the caller.
 */
#include "config_envelope.h"

#include "config_signature.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace ConfigEnvelope {
namespace {

const QString contextText = QString::fromLatin1(context);

QByteArray hashOf(const QByteArray &served)
{
    return QCryptographicHash::hash(served, QCryptographicHash::Sha256);
}

// The envelope line, written by hand so that its members keep this order.
QByteArray envelopeLine(qint64 sequence, const QDateTime &expires, const QByteArray &hash)
{
    // Nothing is escaped, which works because the context is a fixed text without quotes and the
    // rest is digits, an ISO date and Base64. Qt::ISODate drops milliseconds, so an expiry of
    // 12:00:00.900 is signed as 12:00:00.
    return QByteArrayLiteral("{\"context\":\"") + context + QByteArrayLiteral("\",\"sequence\":")
        + QByteArray::number(sequence) + QByteArrayLiteral(",\"expires\":\"")
        + expires.toUTC().toString(Qt::ISODate).toLatin1() + QByteArrayLiteral("\",\"sha256\":\"") + hash.toBase64()
        + QByteArrayLiteral("\"}");
}

Opening refused(const QString &problem)
{
    return {std::nullopt, problem};
}

// The envelope's members, checked one by one; the signature has been checked before.
Opening readEnvelope(const QByteArray &line, const QByteArray &served, const QDateTime &now)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(line);
    if (!parsed.isObject())
        return refused(QStringLiteral("the signed envelope is not a JSON object"));
    const QJsonObject object = parsed.object();
    // Together with the four checks below, this leaves no room for a member that is signed but
    // ignored.
    if (object.size() != 4)
        return refused(QStringLiteral("the signed envelope does not have exactly its four members"));
    if (object.value(QLatin1String("context")).toString() != contextText)
        return refused(QStringLiteral("the signed envelope is not for a remote configuration"));
    const QJsonValue sequenceValue = object.value(QLatin1String("sequence"));
    const double sequence = sequenceValue.toDouble(-1);
    // The range is tested before the cast, because converting an out-of-range double to qint64 is
    // undefined. 1.5 passes the range but differs from double(1), so it is refused.
    if (!sequenceValue.isDouble() || sequence < 1 || sequence > double(largestSequence)
        || sequence != double(qint64(sequence)))
        return refused(QStringLiteral("the signed envelope's sequence is not a whole number from 1 to 2^53-1"));
    const QDateTime expires = QDateTime::fromString(object.value(QLatin1String("expires")).toString(), Qt::ISODate);
    // A time without a zone would be read as local time and expire at a different moment on each
    // machine.
    if (!expires.isValid() || expires.timeSpec() != Qt::UTC)
        return refused(QStringLiteral("the signed envelope's expiry is not a UTC time"));
    const auto hash = QByteArray::fromBase64Encoding(object.value(QLatin1String("sha256")).toString().toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!hash || hash.decoded.size() != 32)
        return refused(QStringLiteral("the signed envelope's sha256 is not 32 bytes in Base64"));
    // Binds the envelope to these bytes: a validly signed envelope for another document ends here.
    if (hash.decoded != hashOf(served))
        return refused(QStringLiteral("the signature is for another document"));
    if (expires <= now)
        return refused(QStringLiteral("the signature expired at %1").arg(expires.toString(Qt::ISODate)));
    return {Envelope{qint64(sequence), expires}, {}};
}

}  // namespace

std::optional<QByteArray> make(const QByteArray &privatePem, const QByteArray &served, qint64 sequence,
                               const QDateTime &expires)
{
    // The same sequence limits as in readEnvelope, so no envelope is signed that open would refuse
    // for its number.
    if (sequence < 1 || sequence > largestSequence || !expires.isValid())
        return std::nullopt;
    const QByteArray line = envelopeLine(sequence, expires, hashOf(served));
    const auto signature = ConfigSignature::sign(privatePem, line);
    if (!signature)
        return std::nullopt;
    return line + '\n' + *signature + '\n';
}

Opening open(const QString &publicKey, const QByteArray &served, const QByteArray &signatureText, const QDateTime &now)
{
    // Without the trim, the final line feed that make writes would count as a third, empty line.
    const QList<QByteArray> lines = signatureText.trimmed().split('\n');
    if (lines.size() != 2)
        return refused(QStringLiteral("the signature file is not a signed envelope (two lines)"));
    const QByteArray line = lines[0].trimmed();
    const QString forgery = ConfigSignature::problem(publicKey, line, lines[1]);
    if (!forgery.isEmpty())
        return refused(forgery);
    return readEnvelope(line, served, now);
}

}  // namespace ConfigEnvelope
