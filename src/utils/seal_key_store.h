#pragma once
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

// Keeps the preference store's sealing key in the operating system's keystore (the
// Secret Service on Linux, through QtKeychain). Never falls back to a file.
class SealKeyStore
{
public:
    explicit SealKeyStore(QString service = QStringLiteral("velmora-vpn"));

    // The stored key, or a new one stored now when there is none. Empty when no keystore
    // can be reached; the reason is in the debug log.
    QCoro::Task<std::optional<QByteArray>> loadOrCreate();

private:
    QString m_service;
};
