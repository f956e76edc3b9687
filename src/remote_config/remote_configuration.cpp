#include "remote_configuration.h"

#include "base/app_settings.h"
#include "base/debug_log.h"
#include "base/startup_trace.h"
#include "config_envelope.h"
#include "config_signature.h"
#include "encrypt_util.h"
#include "http/http_client.h"
#include "messages.h"
#include "remote_document.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

namespace {
// A mirror serves a few kilobytes; anything much larger is not our document.
constexpr qint64 mirrorBodyLimit = 1024 * 1024;
// A signed envelope is two short lines.
constexpr qint64 signatureBodyLimit = 1024;

HttpOptions signatureOptions()
{
    HttpOptions options;
    options.maxBodyBytes = signatureBodyLimit;
    options.logBodies = false;
    return options;
}

void logConfigurationLine(const QString &line)
{
    debugLog(QStringLiteral("remote configuration: ") + line);
}
}  // namespace

RemoteConfiguration::RemoteConfiguration(QStringList mirrorUrls, QObject *parent)
    : QObject(parent)
    , m_mirrorUrls(std::move(mirrorUrls))
{
}

void RemoteConfiguration::readVersion()
{
    m_version = QStringLiteral(VELMORA_VERSION);  // the build's version
    emit versionChanged();
}

// What a mirror offers: a document whose signed envelope holds, or why it offers none.
struct RemoteConfiguration::Offer {
    qsizetype mirror = 0;
    qint64 sequence = 0;
    RemoteDocument document;
    QString problem;
};

QCoro::Task<> RemoteConfiguration::fetch(int index)
{
    HttpClient *client = HttpClient::instance();
    if (!client) {
        logConfigurationLine(QStringLiteral("no HTTP client, nothing fetched"));
        emit finished(false);
        co_return;
    }
    const auto count = m_mirrorUrls.size();
    const auto position = [count](qsizetype i) { return QStringLiteral("mirror %1 of %2").arg(i + 1).arg(count); };
    QList<Offer> offers;
    for (auto i = qsizetype(qMax(index, 0)); i < count; ++i) {
        auto asking = offerFrom(client, m_mirrorUrls[i]);
        Offer offer = co_await std::move(asking);
        if (!offer.problem.isEmpty()) {
            logConfigurationLine(position(i) + QStringLiteral(" failed: ") + offer.problem);
            continue;
        }
        logConfigurationLine(position(i) + QStringLiteral(" offers sequence %1").arg(offer.sequence));
        offer.mirror = i;
        offers << std::move(offer);
    }
    // Newest first; among equals the earlier mirror, as the list orders them.
    std::stable_sort(offers.begin(), offers.end(),
                     [](const Offer &a, const Offer &b) { return a.sequence > b.sequence; });
    for (const Offer &offer : std::as_const(offers)) {
        const QString reason = take(offer);
        if (reason.isEmpty()) {
            logConfigurationLine(QStringLiteral("loaded from ") + position(offer.mirror));
            emit finished(true);
            co_return;
        }
        logConfigurationLine(position(offer.mirror) + QStringLiteral(" failed: ") + reason);
    }
    // Whatever an earlier run stored stays in use; the update status stays empty.
    logConfigurationLine(QStringLiteral("no mirror delivered a usable document"));
    emit finished(false);
}

// Fetches one mirror's document and signed envelope, and decrypts and reads the document
// when the envelope holds.
QCoro::Task<RemoteConfiguration::Offer> RemoteConfiguration::offerFrom(HttpClient *client, QString url)
{
    const auto refused = [](const QString &problem) { return Offer{0, 0, {}, problem}; };
    HttpOptions options;
    options.maxBodyBytes = mirrorBodyLimit;
    options.logBodies = false;  // the document carries a private key, even encrypted
    auto request = client->get(url, {}, options);
    const HttpResult result = co_await std::move(request);
    if (!result.isSuccess())
        co_return refused(result.message());
    if (!result.value().isText())
        co_return refused(QStringLiteral("the body is not a text (served as JSON?)"));
    // The document chooses the server and carries the private key: only the operators may
    // write it, whoever controls a mirror or its TLS. Checked before anything is decrypted.
    const QByteArray served = result.value().text().toUtf8();
    auto fetchingSignature = client->get(ConfigSignature::signatureUrlOf(url), {}, signatureOptions());
    const HttpResult signature = co_await std::move(fetchingSignature);
    if (!signature.isSuccess() || !signature.value().isText())
        co_return refused(QStringLiteral("no signature: ") + signature.message());
    const ConfigEnvelope::Opening opening = ConfigEnvelope::open(AppSettings::instance().configPublicKey(), served,
                                                                 signature.value().text().toUtf8(),
                                                                 QDateTime::currentDateTimeUtc());
    if (!opening.envelope)
        co_return refused(opening.problem);
    // A genuine document older than the one taken before is a rollback: refused.
    const qint64 taken = PreferenceStore::instance()->readText(PrefKey::configSequence).toLongLong();
    if (opening.envelope->sequence < taken)
        co_return refused(QStringLiteral("sequence %1 is older than the configuration in use (%2)")
                              .arg(opening.envelope->sequence)
                              .arg(taken));
    // A body that does not decrypt comes back unchanged: plain JSON is taken as it is.
    const QString plainText = EncryptUtils::aesDecrypt(result.value().text());
    co_return Offer{0, opening.envelope->sequence, RemoteDocument::parse(plainText.toUtf8()), {}};
}

// Stores a document's texts; returns why it was refused, or nothing. The texts are stored
// in a fixed order as they pass, so a document that fails part-way leaves the earlier ones
// replaced until another mirror's document overwrites them all.
QString RemoteConfiguration::take(const Offer &offer)
{
    const RemoteDocument &document = offer.document;
    if (!document.versionName)  // the versions are checked before anything is stored
        return document.problem;
    auto *store = PreferenceStore::instance();
    for (const auto &[text, key] :
         {std::pair{document.wg, PrefKey::configKey}, std::pair{document.notifications, PrefKey::notificationKey},
          std::pair{document.website, PrefKey::websiteKey}}) {
        if (!text)
            return document.problem;
        store->writeText(key, *text);
    }
    store->writeText(PrefKey::configSequence, QString::number(offer.sequence));
    // Any difference counts as a newer version: versions are names, not ordered.
    m_updateStatus = translated(*document.versionName == m_version ? QStringLiteral("no_update")
                                                                   : QStringLiteral("need_update"));
    emit updateStatusChanged();
    emit stored();
    StartupTrace::mark("remote configuration applied");
    return {};
}
