/*
 * Gets one key from the keychain under a fixed entry name, or makes and stores a new one when
 * there is none; both the read and the write job go through run, which awaits the job's finished
 * signal and hands back its error code.
 */
#include "platform/linux/keychain_key_store.h"

#include <qt6keychain/keychain.h>

#include "base/debug_log.h"
#include "base/signal_wait.h"
#include "crypto/credential_sealer.h"

namespace {
const QString keyName = QStringLiteral("preference-seal-key");

template <typename JobType>
QCoro::Task<QKeychain::Error> run(JobType &job)
{
    // The job is a local of the awaiting coroutine and is still read after it finishes, so it must
    // not delete itself.
    job.setAutoDelete(false);
    job.setKey(keyName);
    job.start();
    SignalWait finished(&job, &QKeychain::Job::finished);
    co_await finished;
    co_return job.error();
}
}  // namespace

KeychainKeyStore::KeychainKeyStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QByteArray>> KeychainKeyStore::loadOrCreate()
{
    QKeychain::ReadPasswordJob read(m_service);
    const QKeychain::Error readError = co_await run(read);
    if (readError == QKeychain::NoError && read.binaryData().size() == CredentialSealer::keyBytes)
        co_return read.binaryData();
    // A missing entry or a key of the wrong size goes on to a new key; any other error stops here,
    // so a key that merely can't be read now is not overwritten.
    if (readError != QKeychain::NoError && readError != QKeychain::EntryNotFound) {
        debugLog(QStringLiteral("keystore unavailable: ") + read.errorString());
        co_return std::nullopt;
    }

    const QByteArray key = CredentialSealer::newKey();
    QKeychain::WritePasswordJob write(m_service);
    write.setBinaryData(key);
    const QKeychain::Error writeError = co_await run(write);
    if (key.isEmpty() || writeError != QKeychain::NoError) {
        debugLog(QStringLiteral("keystore refused the sealing key: ") + write.errorString());
        co_return std::nullopt;
    }
    co_return key;
}

std::unique_ptr<SealKeyStore> SealKeyStore::create(QString service)
{
    return std::make_unique<KeychainKeyStore>(std::move(service));
}
