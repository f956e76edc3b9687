#pragma once
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// Keeps the preference store's sealing key in the operating system's keystore. Never
// falls back to a file: without a keystore the store keeps credentials in memory only.
class SealKeyStore
{
public:
    virtual ~SealKeyStore() = default;

    // The stored key, or a new one stored now when there is none. Empty when no keystore
    // can be reached; the reason is in the debug log.
    virtual QCoro::Task<std::optional<QByteArray>> loadOrCreate() = 0;

    // This platform's keystore, the key filed under service.
    static std::unique_ptr<SealKeyStore> create(QString service = QStringLiteral("velmora-vpn"));
};
