#include "remote_configuration.h"

#include "base/app_settings.h"
#include "base/debug_log.h"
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
// A signature is one line of 88 Base64 characters.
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

QCoro::Task<> RemoteConfiguration::fetch(int index)
{
    HttpClient *client = HttpClient::instance();
    if (!client) {
        logConfigurationLine(QStringLiteral("no HTTP client, nothing fetched"));
        emit finished(false);
        co_return;
    }
    const auto count = m_mirrorUrls.size();
    for (auto i = qsizetype(qMax(index, 0)); i < count; ++i) {
        const QString position = QStringLiteral("mirror %1 of %2").arg(i + 1).arg(count);
        auto loading = loadFrom(client, m_mirrorUrls[i]);
        const QString reason = co_await std::move(loading);
        if (!reason.isEmpty()) {
            logConfigurationLine(position + QStringLiteral(" failed: ") + reason);
            continue;
        }
        logConfigurationLine(QStringLiteral("loaded from ") + position);
        emit finished(true);
        co_return;
    }
    // Whatever an earlier run stored stays in use; the update status stays empty.
    logConfigurationLine(QStringLiteral("no mirror delivered a usable document"));
    emit finished(false);
}

// Fetches one mirror's document and takes it; returns why it failed, or nothing.
QCoro::Task<QString> RemoteConfiguration::loadFrom(HttpClient *client, QString url)
{
    HttpOptions options;
    options.maxBodyBytes = mirrorBodyLimit;
    options.logBodies = false;  // the document carries a private key, even encrypted
    auto request = client->get(url, {}, options);
    const HttpResult result = co_await std::move(request);
    if (!result.isSuccess())
        co_return result.message();
    if (!result.value().isText())
        co_return QStringLiteral("the body is not a text (served as JSON?)");
    // The document chooses the server and carries the private key: only the operators may
    // write it, whoever controls a mirror or its TLS. Checked before anything is decrypted.
    const QByteArray served = result.value().text().toUtf8();
    auto fetchingSignature = client->get(ConfigSignature::signatureUrlOf(url), {}, signatureOptions());
    const HttpResult signature = co_await std::move(fetchingSignature);
    if (!signature.isSuccess() || !signature.value().isText())
        co_return QStringLiteral("no signature: ") + signature.message();
    const QString forgery = ConfigSignature::problem(AppSettings::instance().configPublicKey(), served,
                                                     signature.value().text().toUtf8());
    if (!forgery.isEmpty())
        co_return forgery;
    // A body that does not decrypt comes back unchanged: plain JSON is taken as it is.
    const QString plainText = EncryptUtils::aesDecrypt(result.value().text());
    co_return take(RemoteDocument::parse(plainText.toUtf8()));
}

// Stores a document's texts; returns why it was refused, or nothing. The texts are stored
// in a fixed order as they pass, so a document that fails part-way leaves the earlier ones
// replaced until a later mirror's document overwrites them all.
QString RemoteConfiguration::take(const RemoteDocument &document)
{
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
    // Any difference counts as a newer version: versions are names, not ordered.
    m_updateStatus = translated(*document.versionName == m_version ? QStringLiteral("no_update")
                                                                   : QStringLiteral("need_update"));
    emit updateStatusChanged();
    emit stored();
    return {};
}
