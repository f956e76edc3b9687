#pragma once
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A throw-away CA and a server certificate for 127.0.0.1, ::1, "localhost" and
// 10.77.210.100 (the geolocation stand-in's address in the WireGuard peer's namespace,
// GeoipService::peerAddress), made with
// the openssl command in a temporary folder the first time a test asks, and removed when
// the process ends. Where VELMORA_STANDIN_CERTS names a folder (standins/start sets it to
// one in its runtime folder), every server of the stack uses the one set made there, so
// one CA file serves the whole stack. Nothing of it is ever committed. The program trusts the CA through
// VELMORA_CA_FILE (or AppSettings' CaFile), exactly as the local stand-in stack does.
class TestCertificates
{
public:
    static const TestCertificates &shared();

    QString caFile() const { return m_caFile; }  // PEM, for VELMORA_CA_FILE
    QSslCertificate serverCertificate() const { return m_certificate; }
    QSslKey serverKey() const { return m_key; }

private:
    TestCertificates();

    QString m_caFile;
    QSslCertificate m_certificate;
    QSslKey m_key;
};
