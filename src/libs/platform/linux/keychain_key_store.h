#pragma once
#include "platform/seal_key_store.h"

// The sealing key in the Secret Service (GNOME Keyring, KWallet), through QtKeychain.
class KeychainKeyStore : public SealKeyStore
{
public:
    explicit KeychainKeyStore(QString service);

    QCoro::Task<std::optional<QByteArray>> loadOrCreate() override;

private:
    QString m_service;
};
